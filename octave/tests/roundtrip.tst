## Both functions on matrices from Octave's own generators, dense and sparse,
## up to order about 2000, against the vectorised m-code that does the same
## job: packtri to the bit, unpacktri to the bit, the round trip within the
## rounding of the two scalings, and the trace inner product.

%!function r = same_bits (a, b)
%!  r = isequal (size (a), size (b)) ...
%!      && isequal (typecast (full (a(:)), "uint64"), typecast (full (b(:)), "uint64"));
%!endfunction

%!function y = pack_ref (A)
%!  n = rows (A);
%!  W = full (A) * sqrt (2);
%!  W(1:n+1:end) = diag (A);
%!  y = W(tril (true (n)));
%!endfunction

%!function X = unpack_ref (y, n)
%!  L = zeros (n);
%!  L(tril (true (n))) = y * (1 / sqrt (2));
%!  X = L + L.';
%!  X(1:n+1:end) = y(cumsum ([1, n:-1:2]));
%!endfunction

%!function s = kind_of (B)
%!  if (issparse (B))
%!    s = "sparse";
%!  else
%!    s = "dense";
%!  endif
%!endfunction

%!test
%! rand ("state", 17);
%! randn ("state", 17);
%! cases = {
%!   "minij",     gallery("minij", 2000)
%!   "lehmer",    gallery("lehmer", 2000)
%!   "poisson",   gallery("poisson", 45)
%!   "wathen",    gallery("wathen", 25, 25)
%!   "tridiag",   gallery("tridiag", 2000)
%!   "hilb",      hilb(1500)
%!   "pascal",    pascal(150)
%!   "sprandsym", sprandsym(2000, 10 / 2000)
%!   "sprandsym", sprandsym(1200, 0.3)
%! };
%! for c = 1:rows (cases)
%!   [name, A] = cases{c, :};
%!   n = rows (A);
%!   assert (issymmetric (A), true, name);
%!   ref = pack_ref (A);
%!   for B = {full(A), sparse(A)}
%!     B = B{1};
%!     what = sprintf ("%s(%d), %s", name, n, kind_of (B));
%!     y = packtri (B);
%!     assert (issparse (y), issparse (B), what);
%!     assert (same_bits (y, ref), true, what);
%!     Z = unpacktri (y);
%!     assert (issparse (Z), issparse (B), what);
%!     assert (same_bits (Z, unpack_ref (ref, n)), true, what);
%!     assert (same_bits (diag (Z), diag (A)), true, what);
%!     assert (isequal (Z, Z.'), true, what);
%!     assert (full (Z), full (A), -2 * eps);
%!     if (issparse (B))
%!       assert (nnz (y), nnz (tril (B)), what);
%!       assert (nnz (Z), nnz (B), what);
%!     endif
%!     ## <packtri(A), packtri(M)> = trace(A*M) for symmetric A and M.
%!     M = gallery ("minij", n);
%!     terms = full (A(:)) .* M(:);
%!     assert (abs (packtri (B)' * packtri (M) - sum (terms))
%!             <= numel (terms) * eps * sum (abs (terms)), true, what);
%!   endfor
%! endfor

%!test  # results are right whatever functions named zeros and spalloc the path holds
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   for name = {"zeros", "spalloc"}
%!     fid = fopen (fullfile (dir, [name{1} ".m"]), "w");
%!     fprintf (fid, "function r = %s (varargin)\n  r = 42;\nend\n", name{1});
%!     fclose (fid);
%!   endfor
%!   A = gallery ("lehmer", 400);
%!   warning ("off", "Octave:shadowed-function", "local");
%!   addpath (dir);
%!   y = packtri (A);
%!   Z = unpacktri (y);
%!   ys = packtri (sparse (A));
%!   Zs = unpacktri (ys);
%!   rmpath (dir);
%!   ref = pack_ref (A);
%!   assert (same_bits (y, ref) && same_bits (ys, ref));
%!   assert (same_bits (Z, unpack_ref (ref, 400)) && same_bits (Zs, Z));
%! unwind_protect_cleanup
%!   if (any (strcmp (dir, strsplit (path (), pathsep ()))))
%!     rmpath (dir);
%!   endif
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect

%!test  # every array a call makes goes with it or with the value it returns
%! rss = @() str2double (regexp (fileread ("/proc/self/status"), 'VmRSS:\s+(\d+)', "tokens", "once"){1});
%! A = gallery ("minij", 700);
%! S = sparse (A .* (rand (700) < 0.01));
%! S = S + S' + speye (700);
%! for k = 1:3  # the allocator's own pools settle first
%!   y = packtri (A); Z = unpacktri (y); s = packtri (S); T = unpacktri (s);
%! endfor
%! before = rss ();
%! for k = 1:40  # each round makes about 6 MB of results, 240 MB in all
%!   y = packtri (A); Z = unpacktri (y); s = packtri (S); T = unpacktri (s);
%! endfor
%! assert (rss () - before < 60e3);
