## What a call reads when Octave has not the memory for what it makes: the
## same message, under Octave's own identifier for it, whichever array it
## was, dense or sparse, result or working space. Run with an address-space
## limit (octave/CMakeLists.txt sets one) so that the refusals are certain;
## the inputs are sized from what the limit leaves. Without a limit, as when
## a package's tests run, the test is skipped.

%!function room = address_space_left ()
%!  limits = fileread ("/proc/self/limits");
%!  limit = regexp (limits, 'Max address space\s+(\d+)', "tokens", "once");
%!  status = fileread ("/proc/self/status");
%!  used = regexp (status, 'VmSize:\s+(\d+) kB', "tokens", "once");
%!  if (isempty (limit) || isempty (used))
%!    room = Inf;
%!  else
%!    room = str2double (limit{1}) - 1024 * str2double (used{1});
%!  endif
%!endfunction

%!testif ; isfinite (address_space_left ())
%! room = address_space_left ();
%! ## A dense column of about 0.6 of the room passes through packtri into a
%! ## copy, and unpacks to a matrix of twice its bytes; a sparse one of length 2^62 needs column starts for an order
%! ## of 3 * 10^9.
%! y = zeros (floor (0.6 * room / 8), 1);
%! cases = {
%!   @() packtri(y),                 "packtri: out of memory."
%!   @() unpacktri(y),               "unpacktri: out of memory."
%!   @() unpacktri(sparse(2^62, 1)), "unpacktri: out of memory."
%! };
%! for k = 1:rows (cases)
%!   identifier = message = "";
%!   try
%!     cases{k}();
%!   catch err
%!     identifier = err.identifier;
%!     message = err.message;
%!   end_try_catch
%!   assert ({identifier, message}, {"Octave:bad-alloc", cases{k, 2}});
%! endfor
%! clear y;
%! assert (size (unpacktri (1:6)), [3 3]);
