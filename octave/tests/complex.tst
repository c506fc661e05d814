## Complex Hermitian matrices as Octave runs them, to the bit against m-code
## written from the layout: each part packed as a real matrix is, the
## diagonal's imaginary part zero; unpacking gives the conjugate above the
## diagonal, and a sparse result is Octave's own L + L'. Octave makes a value
## real when every imaginary part is zero, so the inputs have nonzero ones.

%!function s = pack_factor (x)
%!  if (isa (x, "single"))
%!    s = single (sqrt (2));
%!  else
%!    s = sqrt (2);
%!  endif
%!endfunction

%!function s = unpack_factor (x)
%!  s = 1 ./ pack_factor (x);
%!endfunction

## The lower triangle column by column, each part scaled off the diagonal,
## the diagonal's imaginary part zero.
%!function y = pack_ref (X)
%!  n = rows (X);
%!  lower = tril (true (n));
%!  off = tril (true (n), -1)(lower);
%!  re = real (X)(lower);
%!  im = imag (X)(lower);
%!  re(off) = re(off) * pack_factor (X);
%!  im(off) = im(off) * pack_factor (X);
%!  im(! off) = 0;
%!  y = complex (re, im);
%!endfunction

## The Hermitian matrix of the packed y: each part below the diagonal
## scaled, the real part mirrored, the imaginary part mirrored negated.
%!function X = unpack_ref (y, n)
%!  lower = tril (true (n));
%!  off = tril (true (n), -1)(lower);
%!  re = real (y(1:nnz (lower)));
%!  im = imag (y(1:nnz (lower)));
%!  re(off) = re(off) * unpack_factor (y);
%!  im(off) = im(off) * unpack_factor (y);
%!  im(! off) = 0;
%!  R = zeros (n, class (y));
%!  I = zeros (n, class (y));
%!  R(lower) = re;
%!  I(lower) = im;
%!  upper = triu (true (n), 1);
%!  Rt = R.';
%!  It = I.';
%!  R(upper) = Rt(upper);
%!  I(upper) = -It(upper);
%!  X = complex (R, I);
%!endfunction

%!function same = same_bits (a, b)
%!  same = isequal (size (a), size (b)) && strcmp (class (a), class (b)) ...
%!         && isequal (num2hex (real (a(:))), num2hex (real (b(:)))) ...
%!         && isequal (num2hex (imag (a(:))), num2hex (imag (b(:))));
%!endfunction

%!function X = hermitian (n, cls)
%!  A = reshape (mod ((1:n*n) * 7919, 1009) - 504, n, n) / 37;
%!  B = reshape (mod ((1:n*n) * 104729, 997) - 498, n, n) / 41;
%!  X = cast (complex (A + A.', B - B.'), cls);
%!endfunction

%!test  # packing and unpacking, double and single, across the vector widths and past the sizes that bypass the cache
%! for cls = {"double", "single"}
%!   for n = [2 3 4 5 8 9 17 64 65 700 1500]
%!     X = hermitian (n, cls{1});
%!     y = packtri (X);
%!     assert (iscomplex (y) && ! issparse (y));
%!     assert (same_bits (y, pack_ref (X)), sprintf ("%s pack %d", cls{1}, n));
%!     Z = unpacktri (y);
%!     assert (same_bits (Z, unpack_ref (y, n)), sprintf ("%s unpack %d", cls{1}, n));
%!     assert (ishermitian (Z));
%!   endfor
%! endfor

%!test  # special values in each part keep their bits
%! X = complex ([5 1; -0 NaN], [7 -Inf; realmin Inf]);
%! X(1, 2) = 99;  # the upper triangle is never read
%! y = packtri (X);
%! assert (num2hex (real (y)), num2hex ([5; -0; NaN]));
%! assert (num2hex (imag (y)), num2hex ([0; realmin * sqrt(2); 0]));
%! Z = unpacktri (complex ([1; 2; 3], [4; -Inf; 6]));
%! assert (num2hex (imag (Z(:))), num2hex ([0; -Inf; Inf; 0]));
%! g = 0.7071067811865475;
%! assert (num2hex (real (Z(:))), num2hex ([1; 2 * g; 2 * g; 3]));

%!test  # a column passes through, both parts; pages are each their 2-D call
%! v = complex ([1; -2; 3], [4; 5; -6]);
%! assert (same_bits (packtri (v), v));
%! P = cat (3, hermitian (6, "double"), 2 * hermitian (6, "double"));
%! Y = packtri (P);
%! assert (size (Y), [21 1 2]);
%! assert (same_bits (Y(:, :, 2), packtri (P(:, :, 2))));
%! Q = unpacktri (Y);
%! assert (same_bits (Q(:, :, 1), unpacktri (Y(:, :, 1))));
%! S = single (P);
%! assert (same_bits (unpacktri (packtri (S))(:, :, 2), unpacktri (packtri (S(:, :, 2)))));

%!test  # sparse: the stored entries on or below the diagonal, and Octave's own L + L' back
%! for n = [5 200 3000]
%!   X = sparse (hermitian (n, "double") .* (mod ((1:n)' + (1:n), 7) == 0 | eye (n)));
%!   y = packtri (X);
%!   assert (issparse (y) && iscomplex (y));
%!   assert (same_bits (full (y), pack_ref (full (X))));
%!   ## L: the lower triangle of the Hermitian matrix, its diagonal halved.
%!   lower = tril (true (n));
%!   w = ones (nnz (lower), 1) * 0.7071067811865475;
%!   w(! tril (true (n), -1)(lower)) = 0.5;
%!   L = sparse (n, n);
%!   L(lower) = full (y) .* w;
%!   L = sparse (L);
%!   Z = unpacktri (y);
%!   want = L + L';
%!   assert (issparse (Z) && nnz (Z) == nnz (want));
%!   assert (same_bits (full (Z), full (want)));
%!   Zr = unpacktri (y.');
%!   assert (same_bits (full (Zr), full (Z)) && nnz (Zr) == nnz (Z));
%! endfor

%!test  # real (packtri (A)' * packtri (B)) is the trace inner product of Hermitian A and B
%! A = hermitian (30, "double");
%! B = hermitian (30, "double") .^ 2;
%! B = (B + B') / 2;
%! assert (real (packtri (A)' * packtri (B)), real (trace (A * B)), 1e-10 * abs (trace (A * B)));

%!test  # the real vector a solver wants: [real(y); imag(y)] less the diagonal's zero imaginary parts
%! A = hermitian (4, "double");
%! y = packtri (A);
%! d = cumsum ([1, 4:-1:2]);  # the diagonal's positions
%! keep = true (10, 1);
%! keep(d) = false;
%! v = [real(y); imag(y)(keep)];
%! assert (numel (v), 16);
%! assert (norm (v), norm (A, "fro"), 1e-12);
