## Single precision and stacks of pages as Octave runs them: single results
## to the bit against an element-by-element reference written here, and
## N-d arrays packed and unpacked page by page, each page as its 2-D call.

%!function y = reference_pack (A)
%!  ## The lower triangle column by column, off the diagonal times the
%!  ## factor in A's own precision.
%!  n = rows (A);
%!  if (isa (A, "single"))
%!    s = typecast (uint32 (hex2dec ("3FB504F3")), "single");
%!  else
%!    s = typecast (uint64 (hex2dec ("3FF6A09E667F3BCD")), "double");
%!  endif
%!  y = zeros (n * (n + 1) / 2, 1, class (A));
%!  p = 0;
%!  for j = 1:n
%!    for i = j:n
%!      p += 1;
%!      if (i == j)
%!        y(p) = A(i, j);
%!      else
%!        y(p) = A(i, j) * s;
%!      endif
%!    endfor
%!  endfor
%!endfunction

%!function A = reference_unpack (y, n)
%!  if (isa (y, "single"))
%!    f = typecast (uint32 (hex2dec ("3F3504F3")), "single");
%!  else
%!    f = typecast (uint64 (hex2dec ("3FE6A09E667F3BCC")), "double");
%!  endif
%!  A = zeros (n, n, class (y));
%!  p = 0;
%!  for j = 1:n
%!    for i = j:n
%!      p += 1;
%!      if (i == j)
%!        A(i, j) = y(p);
%!      else
%!        A(i, j) = y(p) * f;
%!        A(j, i) = A(i, j);
%!      endif
%!    endfor
%!  endfor
%!endfunction

%!function v = single_bits (count, seed)
%!  ## Singles of every kind: any sign, exponent and mantissa, so NaNs with
%!  ## payloads, infinities, subnormals and -0 among them.
%!  w = uint32 (mod ((1:count)' * 2654435761 + seed * 40503, 2^32));
%!  v = typecast (w, "single");
%!  v(1:min (count, 6)) = single ([-0 NaN Inf -Inf 2^-149 realmax("single")])(1:min (count, 6));
%!endfunction

%!test  # the worked example in single, to the bit, and a single result
%! X = single ([1 2 3; 2 4 5; 3 5 6]);
%! y = packtri (X);
%! assert (class (y), "single");
%! assert (num2hex (y), num2hex (reference_pack (X)));
%! Z = unpacktri (y);
%! assert (class (Z), "single");
%! assert (diag (Z), diag (X));
%! assert (max (abs (Z(:) - X(:)) ./ eps (X(:))) <= 1);
%! assert (num2hex (unpacktri (single (1:6))), num2hex (reference_unpack (single (1:6), 3)));

%!test  # single exactness at small, odd and even, and larger orders
%! for n = [0 1 2 3 4 5 8 9 16 17 64 65 300]
%!   A = reshape (single_bits (n * n, n), n, n);
%!   assert (num2hex (packtri (A)), num2hex (reference_pack (A)));
%!   y = single_bits (n * (n + 1) / 2 + (n > 0), n + 1000);
%!   assert (num2hex (unpacktri (y)), num2hex (reference_unpack (y, n)));
%!   assert (num2hex (unpacktri (y.')), num2hex (reference_unpack (y, n)));
%! endfor

%!test  # special values keep their bits when copied and when scaled
%! A = single ([5 0 0; -0 NaN 0; -Inf realmin("single") 2^-149]);
%! assert (num2hex (packtri (A)), num2hex (reference_pack (A)));
%! v = single ([NaN; -0; Inf; 2^-149]);
%! assert (num2hex (packtri (v)), num2hex (v));

%!test  # pages in three and four dimensions, double and single
%! for cls = {"double", "single"}
%!   P = cast (reshape (1:4*4*2*3, 4, 4, 2, 3), cls{1});
%!   y = packtri (P);
%!   assert (class (y), cls{1});
%!   assert (size (y), [10 1 2 3]);
%!   for k = 1:6
%!     assert (num2hex (y(:, :, k)), num2hex (packtri (P(:, :, k))));
%!   endfor
%!   Z = unpacktri (y);
%!   assert (size (Z), [4 4 2 3]);
%!   for k = 1:6
%!     assert (num2hex (Z(:, :, k)), num2hex (unpacktri (y(:, :, k))));
%!   endfor
%!   R = unpacktri (permute (y, [2 1 3 4]));
%!   assert (num2hex (R), num2hex (Z));
%!   ## Pages of 11 elements: the last of each is ignored.
%!   W = unpacktri (cast (reshape (1:22, 11, 1, 2), cls{1}));
%!   assert (size (W), [4 4 2]);
%!   assert (num2hex (W(:, :, 2)), num2hex (unpacktri (cast (12:21, cls{1}))));
%! endfor

%!test  # a single result of more than 65536 elements, in pages
%! P = single (reshape (mod (1:300*300*2, 97), 300, 300, 2));
%! y = packtri (P);
%! assert (class (y), "single");
%! assert (size (y), [45150 1 2]);
%! assert (num2hex (y(:, :, 2)), num2hex (packtri (P(:, :, 2))));
%! Z = unpacktri (y);
%! assert (class (Z), "single");
%! assert (size (Z), [300 300 2]);

%!test  # one-column pages pass through; empty stacks keep their dimensions
%! v = single (reshape ([1 NaN -0 4], 2, 1, 2));
%! assert (num2hex (packtri (v)), num2hex (v));
%! assert (size (packtri (v)), [2 1 2]);
%! assert (size (packtri (zeros (3, 3, 0))), [6 1 0]);
%! assert (size (packtri (single (zeros (0, 0, 3)))), [0 1 3]);
%! assert (size (unpacktri (zeros (6, 1, 0))), [3 3 0]);
%! assert (size (unpacktri (single (zeros (1, 6, 0)))), [3 3 0]);
%! assert (size (unpacktri (ones (1, 1, 6))), [1 1 6]);
%! assert (class (unpacktri (single (ones (1, 1, 6)))), "single");
%! v = zeros ([3 1 ones(1, 62) 2]);
%! assert (size (packtri (v)), size (v));

%!test  # pages that are not square, or not vectors, are turned down, and so
%!      # are results of more dimensions than a module keeps
%! cases = {
%!   @() packtri(ones(2, 3, 2)),             "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(single(ones(3, 2, 2, 2))),  "packtri:notSquare", "packtri: matrix must be square."
%!   @() unpacktri(ones(2, 2, 3)),           "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri(single(ones(3, 2, 1, 2))), "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() packtri(int8(ones(2, 2, 2))),       "packtri:inputClass", "packtri: input must be a double or single matrix."
%!   @() packtri(zeros([2 2 ones(1,62) 2])), "packtri:tooManyDimensions", "packtri: input has more than 64 dimensions."
%!   @() packtri(zeros([0 0 ones(1,62) 2])), "packtri:tooManyDimensions", "packtri: input has more than 64 dimensions."
%!   @() unpacktri(zeros([3 1 ones(1,62) 2])), "unpacktri:tooManyDimensions", "unpacktri: input has more than 64 dimensions."
%! };
%! for k = 1:rows (cases)
%!   identifier = message = "";
%!   try
%!     cases{k, 1}();
%!   catch err
%!     identifier = err.identifier;
%!     message = err.message;
%!   end_try_catch
%!   assert ({identifier, message}, cases(k, 2:3));
%! endfor
