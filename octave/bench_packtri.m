## bench_packtri (module_dir)
##
## Times packtri and unpacktri from module_dir against the vectorised m-code
## a user would write in their place, and prints for each case the median
## time of both and the ratio m-code time / module time (above 1: the module
## is faster). Each m-code result is checked to equal the module's first.
##
##   octave-cli --norc --no-history --eval "addpath('octave'); bench_packtri('build/octave')"
##
## Dense cases: order 500 to 5000. Sparse cases: sprandsym of order 5000 to
## 20000 with about 10 entries a column. Small case: a 4×4 matrix, 100000
## calls each.
function bench_packtri (module_dir)
  addpath (module_dir);
  printf ("packtri: %s\nunpacktri: %s\n", which ("packtri"), which ("unpacktri"));
  printf ("Octave %s, %s\n\n", version (), datestr (now (), "yyyy-mm-dd"));
  printf ("%-28s %12s %12s %8s\n", "case", "m-code ms", "module ms", "ratio");

  for n = [500 1000 2000 3000 4000 5000]
    X = gallery ("lehmer", n);
    report (sprintf ("dense packtri n=%d", n), @() pack_m (X), @() packtri (X));
    y = packtri (X);
    report (sprintf ("dense unpacktri n=%d", n), @() unpack_m (y), @() unpacktri (y));
  endfor

  rand ("state", 1);
  randn ("state", 1);
  for n = [5000 10000 20000]
    S = sprandsym (n, 10 / n);
    report (sprintf ("sparse packtri n=%d", n), @() pack_m (S), @() packtri (S));
    y = packtri (S);
    report (sprintf ("sparse unpacktri n=%d", n), @() unpack_m (y), @() unpacktri (y));
  endfor

  ## Direct calls, not through handles, which would cost more than the work.
  X = gallery ("lehmer", 4);
  y = packtri (X);
  if (! isequal (pack_m (X), packtri (X)) || ! isequal (unpack_m (y), unpacktri (y)))
    error ("bench_packtri: m-code and module differ for 4x4");
  endif
  calls = 100000;
  printf ("\n%-28s %12s %12s %8s\n", sprintf ("4x4, %d calls", calls),
          "m-code us", "module us", "ratio");
  report_calls ("packtri", "pack_m (X)", "packtri (X)", calls, X);
  report_calls ("unpacktri", "unpack_m (X)", "unpacktri (X)", calls, y);
endfunction

## What a user writes instead: the lower triangle through a logical mask, the
## off-diagonal elements scaled; for a sparse matrix the same through find,
## since a mask of order 20000 alone takes 400 MB.
function y = pack_m (X)
  n = rows (X);
  if (issparse (X))
    [i, j, v] = find (tril (X));
    off = i != j;
    v(off) *= sqrt (2);
    y = sparse (i + (j - 1) * n - j .* (j - 1) / 2, 1, v, n * (n + 1) / 2, 1);
  else
    y = X(tril (true (n))) * sqrt (2);
    y(cumsum ([1, n:-1:2])) = diag (X);
  endif
endfunction

function X = unpack_m (y)
  len = numel (y);
  n = floor ((sqrt (8 * len + 1) - 1) / 2);
  starts = cumsum ([1, n:-1:2]);
  s = 1 / sqrt (2);
  if (issparse (y))
    [p, ~, v] = find (y(1:n * (n + 1) / 2));
    j = lookup (starts, p);
    j = j(:);
    i = p - starts(j)' + j;
    off = i != j;
    v(off) *= s;
    X = sparse ([i; j(off)], [j; i(off)], [v; v(off)], n, n);
  else
    L = zeros (n);
    L(tril (true (n))) = y(1:n * (n + 1) / 2) * s;
    X = L + L.';
    X(1:n+1:end) = y(starts);
  endif
endfunction

function report (label, m_code, module)
  want = module ();
  got = m_code ();
  if (! isequal (got, want) || issparse (got) != issparse (want))
    error ("bench_packtri: m-code and module differ for %s", label);
  endif
  clear want got;
  tm = median_time (m_code);
  tp = median_time (module);
  printf ("%-28s %12.2f %12.2f %8.2f\n", label, 1e3 * tm, 1e3 * tp, tm / tp);
endfunction

## Times `calls` direct calls of each expression on X, and prints the time
## per call of both and their ratio. The loop is written out for eval, so
## that each call is a direct one: a call through a handle would cost more
## than the work.
function report_calls (label, m_code, module, calls, X)
  loop = "start = tic (); for k = 1:%d\n r = %s;\nendfor\nt = toc (start);";
  eval (sprintf (loop, calls, m_code));
  tm = t;
  eval (sprintf (loop, calls, module));
  tp = t;
  printf ("%-28s %12.2f %12.2f %8.2f\n", label, 1e6 * tm / calls, 1e6 * tp / calls, tm / tp);
endfunction

## The median of 7 timed calls. Nothing is kept from one call to the next,
## so that every call allocates its result afresh, as a user's would.
function t = median_time (f)
  times = zeros (1, 7);
  for k = 1:numel (times)
    start = tic ();
    r = f ();
    times(k) = toc (start);
    clear r;
  endfor
  t = median (times);
endfunction
