## run_test_file (module_dir, file): runs the test blocks of file with the
## modules in module_dir first on the path, and exits octave-cli with status 0
## only when every block passed, the blocks marked as known failures aside.
function run_test_file (module_dir, file)
  addpath (module_dir);
  for name = {"packtri", "unpacktri"}
    where = which (name{1});
    if (! strncmp (where, module_dir, numel (module_dir)))
      printf ("%s: %s is not the module from %s\n", file, name{1}, module_dir);
      exit (1);
    endif
  endfor
  [passed, total, known] = test (file, "quiet", stdout);
  printf ("%s: %d passed, %d failed, %d known failures\n", file, passed,
          total - passed - known, known);
  exit (! (total > 0 && passed + known == total));
endfunction
