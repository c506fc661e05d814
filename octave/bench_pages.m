## bench_pages (module_dir)
##
## Times one call of packtri and of unpacktri from module_dir on a stack of
## pages against a loop of 2-D calls over the same pages, in double and in
## single, and prints the median time of both and the ratio loop time / one
## call time (above 1: the one call is faster). The loop's result is checked
## to equal the one call's first.
##
##   octave-cli --norc --no-history --eval "addpath('octave'); bench_pages('build/octave')"
##
## Cases: 10000 pages of 10×10, 1000 pages of 50×50, 100 pages of 200×200.
function bench_pages (module_dir)
  addpath (module_dir);
  printf ("packtri: %s\nunpacktri: %s\n", which ("packtri"), which ("unpacktri"));
  printf ("Octave %s, %s\n\n", version (), datestr (now (), "yyyy-mm-dd"));
  printf ("%-36s %12s %12s %8s\n", "case", "loop ms", "one call ms", "ratio");
  rand ("state", 1);
  for c = {[10 10000], [50 1000], [200 100]}
    n = c{1}(1);
    k = c{1}(2);
    for cls = {"double", "single"}
      A = cast (rand (n, n, k), cls{1});
      P = A + permute (A, [2 1 3]);
      report (sprintf ("packtri %s %dx%dx%d", cls{1}, n, n, k),
              @() pack_loop (P), @() packtri (P));
      y = packtri (P);
      report (sprintf ("unpacktri %s %dx1x%d", cls{1}, rows (y), k),
              @() unpack_loop (y), @() unpacktri (y));
    endfor
  endfor
endfunction

function y = pack_loop (P)
  k = size (P, 3);
  n = rows (P);
  y = zeros (n * (n + 1) / 2, 1, k, class (P));
  for p = 1:k
    y(:, 1, p) = packtri (P(:, :, p));
  endfor
endfunction

function X = unpack_loop (y)
  k = size (y, 3);
  n = (sqrt (8 * rows (y) + 1) - 1) / 2;
  X = zeros (n, n, k, class (y));
  for p = 1:k
    X(:, :, p) = unpacktri (y(:, 1, p));
  endfor
endfunction

function report (name, loop, one_call)
  want = one_call ();
  got = loop ();
  if (! isequal (size (got), size (want)) || ! strcmp (class (got), class (want))
      || ! isequal (typecast (got(:), "uint8"), typecast (want(:), "uint8")))
    error ("bench_pages: %s: the loop's result differs from the one call's", name);
  endif
  t_loop = median_time (loop);
  t_one = median_time (one_call);
  printf ("%-36s %12.3f %12.3f %8.1f\n", name, 1e3 * t_loop, 1e3 * t_one, t_loop / t_one);
endfunction

function t = median_time (f)
  rounds = 7;
  times = zeros (rounds, 1);
  for r = 1:rounds
    start = tic ();
    f ();
    times(r) = toc (start);
  endfor
  t = median (times);
endfunction
