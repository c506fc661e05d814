## bench_help (module_dir, help_dir)
##
## What giving the functions their help costs a call. From the modules in
## module_dir and the help files in help_dir it lays out three folders and
## times a 4x4 call of each function in each, in its own fresh state:
##
##   bare      the module alone, which Octave calls "not documented";
##   beside    the module with its help file NAME.m beside it (what is
##             shipped): Octave reads the comment of NAME.m when it loads
##             NAME.mex, and MATLAB shows it by convention;
##   wrapper   NAME.m a function with the help that passes its arguments
##             and the number of outputs on to private/NAME.mex, which
##             keeps the module's own name and so its messages;
##   plain     the cheapest wrapper: one argument in, one out, which
##             leaves the count messages to Octave instead.
##
## Each figure is the median over 7 rounds of 100000 direct calls.
##
##   octave-cli --norc --no-history --eval "addpath('octave'); bench_help('build/octave', 'toolbox')"
function bench_help (module_dir, help_dir)
  printf ("Octave %s, %s\n", version (), datestr (now (), "yyyy-mm-dd"));
  root = tempname ();
  names = {"packtri", "unpacktri"};
  layouts = {"bare", "beside", "wrapper", "plain"};
  for k = 1:numel (layouts)
    mkdir (fullfile (root, layouts{k}, "private"));
  endfor
  for k = 1:numel (names)
    mex = [names{k} ".mex"];
    copyfile (fullfile (module_dir, mex), fullfile (root, "bare", mex));
    copyfile (fullfile (module_dir, mex), fullfile (root, "beside", mex));
    copyfile (fullfile (help_dir, [names{k} ".m"]), fullfile (root, "beside", [names{k} ".m"]));
    copyfile (fullfile (module_dir, mex), fullfile (root, "wrapper", "private", mex));
    write_wrapper (fullfile (root, "wrapper", [names{k} ".m"]), names{k}, true);
    copyfile (fullfile (module_dir, mex), fullfile (root, "plain", "private", mex));
    write_wrapper (fullfile (root, "plain", [names{k} ".m"]), names{k}, false);
  endfor

  X = gallery ("lehmer", 4);
  y = packtri_ref (X);
  printf ("\n%-10s %14s %14s %10s\n", "layout", "packtri us", "unpacktri us", "help");
  base = [];
  for k = 1:numel (layouts)
    dir = fullfile (root, layouts{k});
    addpath (dir);
    ok = isequal (packtri (X), y) && isequal (unpacktri (y), X);
    if (! ok)
      error ("bench_help: %s gives a wrong result", layouts{k});
    endif
    t = [per_call(@packtri, X), per_call(@unpacktri, y)];
    if (isempty (base))
      base = t;
    endif
    text = get_help_text ("packtri");
    printf ("%-10s %7.2f (%+5.2f) %7.2f (%+5.2f) %8s\n", layouts{k}, t(1), t(1) - base(1),
            t(2), t(2) - base(2), ifelse_str (! isempty (text), "yes", "no"));
    rmpath (dir);
    clear packtri unpacktri;
  endfor
  confirm_recursive_rmdir (false, "local");
  rmdir (root, "s");
endfunction

## The median per-call time in microseconds. The loop calls the function by
## name, as a user does, not through the handle, whose call costs more than
## the module's work.
function us = per_call (f, arg)
  name = func2str (f);
  calls = 100000;
  rounds = zeros (1, 7);
  for r = 1:numel (rounds)
    if (strcmp (name, "packtri"))
      start = tic ();
      for k = 1:calls
        out = packtri (arg);
      endfor
      rounds(r) = toc (start);
    else
      start = tic ();
      for k = 1:calls
        out = unpacktri (arg);
      endfor
      rounds(r) = toc (start);
    endif
  endfor
  us = 1e6 * median (rounds) / calls;
endfunction

function write_wrapper (file, name, passes_counts)
  fid = fopen (file, "w");
  if (passes_counts)
    fprintf (fid, "function varargout = %s (varargin)\n", name);
    fprintf (fid, "%% %s  Help text of the wrapper.\n", upper (name));
    fprintf (fid, "  [varargout{1:max (nargout, 1)}] = %s (varargin{:});\n", name);
  else
    fprintf (fid, "function r = %s (a)\n", name);
    fprintf (fid, "%% %s  Help text of the wrapper.\n", upper (name));
    fprintf (fid, "  r = %s (a);\n", name);
  endif
  fprintf (fid, "end\n");
  fclose (fid);
endfunction

function y = packtri_ref (X)
  n = rows (X);
  W = X * sqrt (2);
  W(1:n+1:end) = diag (X);
  y = W(tril (true (n)));
endfunction

function s = ifelse_str (c, a, b)
  if (c)
    s = a;
  else
    s = b;
  endif
endfunction
