## shadowed_function (module_dir, variant): with a user's own plus or
## ctranspose first on the path, as a file in the current folder or as a
## method of double, sparse unpacktri still gives the right matrix, since the
## module builds it without calling either, and Octave goes on after.
## Exits octave-cli with status 0 only when all of that holds.
function shadowed_function (module_dir, variant)
  bodies = struct (
    "plus_full",       {{"plus.m",         "function r = plus (a, b)\n  r = full (builtin (\"plus\", a, b));\nend\n"}},
    "plus_42",         {{"plus.m",         "function r = plus (a, b)\n  r = 42;\nend\n"}},
    "plus_wrong_size", {{"plus.m",         "function r = plus (a, b)\n  r = sparse (2, 2);\nend\n"}},
    "plus_char",       {{"plus.m",         "function r = plus (a, b)\n  r = \"abc\";\nend\n"}},
    "ctranspose_char", {{"ctranspose.m",   "function r = ctranspose (a)\n  r = \"abc\";\nend\n"}},
    "double_method",   {{"@double/plus.m", "function r = plus (a, b)\n  r = 42;\nend\n"}});
  addpath (module_dir);
  scratch = tempname ();
  mkdir (scratch);
  file = fullfile (scratch, bodies.(variant){1});
  mkdir (fileparts (file));
  fid = fopen (file, "w");
  fputs (fid, bodies.(variant){2});
  fclose (fid);
  cd (scratch);
  rehash ();

  ## The shadow is what the prompt sees.
  if (strncmp (variant, "ctranspose", 10))
    shadowed = ischar (ctranspose (sparse (1)));
  else
    r = plus (sparse (1), sparse (2));
    shadowed = ! (issparse (r) && isequal (r, sparse (3)));
  endif

  y = sparse ([1; 2; 3; 4; 5; 6]);
  f = 0.7071067811865475;
  want = sparse ([1, 2*f, 3*f; 2*f, 4, 5*f; 3*f, 5*f, 6]);
  ok = false;
  try
    X = unpacktri (y);
    ok = issparse (X) && isequal (size (X), [3 3]) && strcmp (num2hex (full (X)), num2hex (full (want)));
  catch err
    printf ("%s: unpacktri failed: %s\n", variant, err.message);
  end_try_catch
  again = isequal (size (unpacktri (sparse ((1:10)'))), [4 4]);
  cd (tempdir ());
  confirm_recursive_rmdir (false, "local");
  rmdir (scratch, "s");
  printf ("%s: shadow in effect %d, result right %d, next call right %d\n", variant, shadowed, ok, again);
  exit (! (shadowed && ok && again));
endfunction
