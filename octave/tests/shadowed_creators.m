## shadowed_creators (module_dir): with a user's own builtin, zeros, spalloc
## and feval first on the path, each of which notes that it ran and keeps a
## copy of every array it makes, no call of either module runs any of them,
## every result is right, and no array the shadows keep changes. Exits
## octave-cli with status 0 only when all of that holds.
function shadowed_creators (module_dir)
  addpath (module_dir);

  ## What the calls must give, worked out before the shadows are in place.
  A = magic (400);
  A = A + A';
  S = sprandsym (20000, 5e-4) + speye (20000);
  P = cat (3, A, 2 * A);
  calls = {
    "dense packtri",         @() packtri (A)
    "single packtri",        @() packtri (single (A))
    "packtri of pages",      @() packtri (P)
    "sparse packtri",        @() packtri (S)
    "dense unpacktri",       @() unpacktri (packtri (A))
    "sparse unpacktri",      @() unpacktri (packtri (S))
    "unpacktri of pages",    @() unpacktri (packtri (P))
  };
  wanted = cell (rows (calls), 1);
  for k = 1:rows (calls)
    wanted{k} = calls{k, 2}();
  endfor

  ## Each shadow makes its array without the function it shadows, which it
  ## could not reach past itself.
  make = "  switch (name)\n    case \"zeros\"\n      r = 0 * ones (varargin{:});\n    case \"spalloc\"\n      r = sparse ([], [], [], varargin{1:2});\n    otherwise\n      error (\"shadow: %s\", name);\n  endswitch\n";
  keep = "  global shadows_ran shadows_kept\n  shadows_ran{end+1} = NAME;\n  shadows_kept{end+1} = r;\n";
  bodies = {
    "builtin.m", ["function r = builtin (name, varargin)\n" make strrep(keep, "NAME", "[\"builtin \" name]") "end\n"]
    "feval.m",   ["function r = feval (name, varargin)\n" make strrep(keep, "NAME", "[\"feval \" name]") "end\n"]
    "zeros.m",   ["function r = zeros (varargin)\n  name = \"zeros\";\n" make strrep(keep, "NAME", "name") "end\n"]
    "spalloc.m", ["function r = spalloc (varargin)\n  name = \"spalloc\";\n" make strrep(keep, "NAME", "name") "end\n"]
  };
  scratch = tempname ();
  mkdir (scratch);
  for k = 1:rows (bodies)
    fid = fopen (fullfile (scratch, bodies{k, 1}), "w");
    fputs (fid, bodies{k, 2});
    fclose (fid);
  endfor
  warning ("off", "Octave:shadowed-function");
  cd (scratch);
  rehash ();

  ## The shadows are what the prompt sees, and they keep what they make.
  global shadows_ran shadows_kept
  shadows_ran = {};
  shadows_kept = {};
  builtin ("zeros", 300, 300);
  feval ("spalloc", 300, 300);
  zeros (300, 300);
  spalloc (300, 300, 10);
  in_effect = numel (shadows_ran) == 4;
  kept = shadows_kept;
  shadows_ran = {};

  ok = true;
  for k = 1:rows (calls)
    try
      got = calls{k, 2}();
      right = isequal (class (got), class (wanted{k})) && issparse (got) == issparse (wanted{k}) ...
              && isequal (size (got), size (wanted{k})) && isequal (got, wanted{k});
    catch err
      printf ("%s: failed: %s\n", calls{k, 1}, err.message);
      right = false;
    end_try_catch
    if (! right)
      printf ("%s: wrong result\n", calls{k, 1});
    endif
    ok = ok && right;
  endfor
  none_ran = isempty (shadows_ran);
  if (! none_ran)
    printf ("ran inside a call: %s\n", strjoin (shadows_ran, ", "));
  endif
  unchanged = numel (shadows_kept) == numel (kept) ...
              && all (cellfun (@(a) nnz (a) == 0, shadows_kept));

  cd (tempdir ());
  confirm_recursive_rmdir (false, "local");
  rmdir (scratch, "s");
  printf ("shadows in effect %d, none ran in a call %d, kept arrays unchanged %d, results right %d\n",
          in_effect, none_ran, unchanged, ok);
  exit (! (in_effect && none_ran && unchanged && ok));
endfunction
