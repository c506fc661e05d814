## Sourced by a fresh octave-cli after the one folder under test was put on
## the path, with `from` set to where the functions must come from (that
## folder, or an installed package's prefix). Checks a user's first calls:
## both functions come from there, their results to the bit, the trace inner
## product, a message, and the first line and the width of each help text.
## Exits 0 only when everything holds.
try
  for name = {"packtri", "unpacktri"}
    where = which (name{1});
    if (! strncmp (where, from, numel (from)) || ! strcmp (where(end-3:end), ".mex"))
      error ("%s is %s, not a module from %s", name{1}, where, from);
    endif
  endfor

  X = [1 2 3; 2 4 5; 3 5 6];
  packed = [1; 2.8284271247461903; 4.242640687119286; 4; 7.0710678118654755; 6];
  y = packtri (X);
  if (! isequal (num2hex (y), num2hex (packed)))
    error ("packtri gives %s", mat2str (y, 17));
  endif
  Z = unpacktri (y');
  if (! isequal (diag (Z), diag (X)) || any (abs (Z(:) - X(:)) > eps (X(:))))
    error ("unpacktri gives %s", mat2str (Z, 17));
  endif
  s = packtri (sparse (X));
  if (! issparse (s) || ! isequal (num2hex (full (s)), num2hex (packed))
      || ! issparse (unpacktri (s)))
    error ("the sparse calls give %s", mat2str (full (s), 17));
  endif
  A = gallery ("minij", 6);
  B = gallery ("lehmer", 6);
  if (abs (packtri (A)' * packtri (B) - sum (sum (A .* B))) > 1e-13)
    error ("packtri(A)' * packtri(B) is not the trace inner product");
  endif
  message = "";
  try
    unpacktri (ones (2));
  catch err
    message = err.message;
  end_try_catch
  if (! strcmp (message, "unpacktri: is only defined for vector arguments!"))
    error ("unpacktri (ones (2)) says '%s'", message);
  endif

  first = {"packtri",   "PACKTRI Scaled packed lower triangle of a symmetric or Hermitian matrix.";
           "unpacktri", "UNPACKTRI Symmetric or Hermitian matrix from its scaled packed lower triangle."};
  for k = 1:rows (first)
    text = evalc (["help " first{k, 1}]);
    lines = strsplit (text, "\n");
    if (! any (strcmp (strtrim (lines), first{k, 2})))
      error ("help %s does not show '%s':\n%s", first{k, 1}, first{k, 2}, text);
    endif
    ## The help reads in a terminal 80 columns wide.
    lines = strsplit (get_help_text (first{k, 1}), "\n");
    wide = lines(cellfun (@numel, lines) > 80);
    if (! isempty (wide))
      error ("help %s has a line wider than 80 columns: %s", first{k, 1}, wide{1});
    endif
  endfor
catch err
  printf ("FAILED: %s\n", err.message);
  exit (1);
end_try_catch
printf ("packtri and unpacktri from %s: results, message and help as expected\n", from);
exit (0);
