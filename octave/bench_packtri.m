## bench_packtri (module_dir, versus_dir, orders)
##
## Times packtri and unpacktri from module_dir in Octave, and prints for each
## case the median time of Octave's own zeros of the result's size (complex
## of two zeros, for a complex result), of the call, and of the call less
## zeros: the module's share of the call, since
## the module asks the host for a cleared result of that size. With
## versus_dir, the modules found there (copied under other names) are timed
## in the same rounds and their call time is printed beside, with the ratio
## call / versus call. Each result is checked to equal the other modules'.
##
##   octave-cli --norc --no-history --eval "addpath('octave'); bench_packtri('build/octave')"
##
## The cases are the table in cases () below: one row a case, easy to extend.
## orders, if given, replaces the dense orders (500 to 12000); the sparse
## cases, n = 10^4 and 10^5, follow them. versus_dir may be empty.
function bench_packtri (module_dir, versus_dir = "", orders = [500 1000 1500 2000 3000 4000 6000 8000 12000])
  addpath (module_dir);
  versus = ! isempty (versus_dir);
  if (versus)
    other = tempname ();
    mkdir (other);
    for name = {"packtri", "unpacktri"}
      copyfile (fullfile (versus_dir, [name{1} "." mexext()]), fullfile (other, [name{1} "_versus." mexext()]));
    endfor
    addpath (other);
  endif
  printf ("packtri: %s\nunpacktri: %s\n", which ("packtri"), which ("unpacktri"));
  printf ("Octave %s, %s, %s\n\n", version (), datestr (now (), "yyyy-mm-dd"), processor ());
  printf ("%-26s %10s %10s %10s", "case", "zeros ms", "call ms", "call-zeros");
  if (versus)
    printf (" %10s %7s", "versus ms", "ratio");
  endif
  printf ("\n");

  for c = cases (orders)'
    [label, make, call, call_versus, baseline] = c{:};
    x = make ();
    r = call (x);
    ## Modules that refuse complex input have no figure for its cases.
    against = versus && ! iscomplex (x);
    if (against && ! isequal (r, call_versus (x)))
      error ("bench_packtri: the modules differ for %s", label);
    endif
    clear r;
    ## A sparse result has no zeros to compare with: its column stays empty.
    fs = {baseline, @() call(x)};
    if (isempty (baseline))
      fs{1} = @() [];
    endif
    if (against)
      fs{end+1} = @() call_versus (x);
    endif
    t = median_times (fs);
    if (isempty (baseline))
      printf ("%-26s %10s %10.3f %10s", label, "-", 1e3 * t(2), "-");
    else
      printf ("%-26s %10.3f %10.3f %10.3f", label, 1e3 * t(1), 1e3 * t(2), 1e3 * (t(2) - t(1)));
    endif
    if (against)
      printf (" %10.3f %7.2f", 1e3 * t(3), t(2) / t(3));
    elseif (versus)
      printf (" %10s %7s", "-", "-");
    endif
    printf ("\n");
  endfor
  if (versus)
    rmpath (other);
    confirm_recursive_rmdir (false, "local");
    rmdir (other, "s");
  endif
endfunction

## Label, input maker, call, the other modules' call, and Octave's own
## making of an empty result of the same size (zeros, or complex of two
## zeros for a complex one; empty for a sparse one): the dense orders both
## ways, real then complex, then sparse symmetric matrices of about 10
## entries a column and their packed vectors.
function c = cases (orders)
  c = {};
  rand ("seed", 1);
  for n = orders
    c(end+1, :) = {sprintf("dense packtri n=%d", n), @() gallery("lehmer", n), ...
                   @(x) packtri (x), @(x) packtri_versus (x), @() zeros(n*(n+1)/2, 1)};
  endfor
  for n = orders
    c(end+1, :) = {sprintf("dense unpacktri n=%d", n), @() rand(n*(n+1)/2, 1), ...
                   @(x) unpacktri (x), @(x) unpacktri_versus (x), @() zeros(n, n)};
  endfor
  for n = orders
    l = n * (n + 1) / 2;
    c(end+1, :) = {sprintf("complex packtri n=%d", n), @() complex(gallery("lehmer", n), 1 ./ gallery("lehmer", n)), ...
                   @(x) packtri (x), @(x) packtri_versus (x), @() complex(zeros(l, 1), zeros(l, 1))};
  endfor
  for n = orders
    l = n * (n + 1) / 2;
    c(end+1, :) = {sprintf("complex unpacktri n=%d", n), @() complex(rand(l, 1), rand(l, 1)), ...
                   @(x) unpacktri (x), @(x) unpacktri_versus (x), @() complex(zeros(n, n), zeros(n, n))};
  endfor
  for n = [1e4 1e5]
    c(end+1, :) = {sprintf("sparse packtri n=%d", n), @() sprandsym(n, 10 / n), ...
                   @(x) packtri (x), @(x) packtri_versus (x), []};
  endfor
  for n = [1e4 1e5]
    c(end+1, :) = {sprintf("sparse unpacktri n=%d", n), @() packtri(sprandsym(n, 10 / n)), ...
                   @(x) unpacktri (x), @(x) unpacktri_versus (x), []};
  endfor
endfunction

## The median of 7 rounds of each function; each round runs them all, in an
## order that turns by one from round to round. Each result stays alive until
## the function's next call makes a new one, as a variable a user assigns
## again does.
function t = median_times (fs)
  rounds = 7;
  times = zeros (rounds, numel (fs));
  kept = cell (1, numel (fs));
  for r = 1:rounds
    for k = 1 + mod ((0:numel (fs) - 1) + r, numel (fs))
      f = fs{k};
      start = tic ();
      y = f ();
      times(r, k) = toc (start);
      kept{k} = y;
      clear y;
    endfor
  endfor
  t = median (times, 1);
endfunction

function p = processor ()
  p = "unknown processor";
  [status, text] = system ("grep -m1 'model name' /proc/cpuinfo");
  if (status == 0)
    p = strtrim (regexprep (text, '^[^:]*:', ''));
  endif
endfunction
