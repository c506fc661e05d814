## packtri as Octave runs it: values to the bit, a result of the input's
## kind, the one-column pass-through, empty inputs and every message.
##
## "packtri: matrix is too large." needs an order above 2^32 - 1, which no
## array Octave can hold reaches; the stand-in host's tests cover it.

%!shared X, packed
%! X = [1 2 3; 2 4 5; 3 5 6];
%! packed = [1; 2.8284271247461903; 4.242640687119286; 4; 7.0710678118654755; 6];

%!test  # the worked example, dense and sparse, to the bit
%! y = packtri (X);
%! assert (! issparse (y));
%! assert (num2hex (y), num2hex (packed));
%! s = packtri (sparse (X));
%! assert (issparse (s));
%! assert (size (s), [6 1]);
%! assert (num2hex (full (s)), num2hex (packed));

%!test  # no output requested: the result still goes to ans
%! packtri (X);
%! assert (num2hex (ans), num2hex (packed));

%!test  # only the lower triangle is read, of either kind
%! U = X;
%! U(1, 2:3) = [-7 NaN];
%! U(2, 3) = Inf;
%! assert (num2hex (packtri (U)), num2hex (packed));
%! assert (num2hex (full (packtri (sparse (U)))), num2hex (packed));
%! s = packtri (sparse (triu (X, 1)));
%! assert (issparse (s) && size (s, 1) == 6 && nnz (s) == 0);

%!test  # special values: -0, NaN and infinities keep their bits when scaled
%! A = [5 0 0; -0 NaN 0; -Inf realmin 2^-1074];
%! y = packtri (A);
%! want = [5; -0; -Inf; NaN; realmin * sqrt(2); 2^-1074];
%! assert (num2hex (y), num2hex (want));

%!test  # one column passes through unchanged, bits and kind
%! v = [NaN; -0; Inf; 2^-1074; -3.25];
%! assert (num2hex (packtri (v)), num2hex (v));
%! s = packtri (sparse ([0; 2; 0; -1; 0]));
%! assert (issparse (s));
%! assert (full (s), [0; 2; 0; -1; 0]);
%! assert (nnz (s), 2);
%! assert (packtri (7), 7);

%!test  # empty inputs give an empty column of their kind
%! for x = {[], zeros(0, 1), sparse([]), sparse(0, 1)}
%!   y = packtri (x{1});
%!   assert (size (y), [0 1]);
%!   assert (issparse (y), issparse (x{1}));
%! endfor

%!function two_outputs (f, x)
%!  [~, ~] = f (x);
%!endfunction

%!test  # every message and its identifier, exactly, and Octave goes on after each
%! M = magic (3);
%! cases = {
%!   @() packtri(),                          "packtri:inputCount", "packtri: requires 1 input argument."
%!   @() packtri(M, M),                      "packtri:inputCount", "packtri: requires 1 input argument."
%!   @() two_outputs(@packtri, M),            "packtri:outputCount", "packtri: requires 1 output argument."
%!   @() packtri(ones(2, 3)),                "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(1:3),                       "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(zeros(1, 0)),               "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(sparse(ones(3, 2))),        "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(ones(2, 3, 2)),             "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(zeros(0, 2, 3)),            "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(single(ones(2, 3))),        "packtri:notSquare", "packtri: matrix must be square."
%!   ## Octave has no N-d sparse arrays: this product is a full 3x6 matrix.
%!   @() packtri(sparse(1) * ones(3, 3, 2)), "packtri:notSquare", "packtri: matrix must be square."
%!   @() packtri(int32(M)),                  "packtri:inputClass", "packtri: input must be a double or single matrix."
%!   @() packtri(M > 4),                     "packtri:inputClass", "packtri: input must be a double or single matrix."
%!   @() packtri(sparse(M > 4)),             "packtri:inputClass", "packtri: input must be a double or single matrix."
%!   @() packtri("abc"),                     "packtri:inputClass", "packtri: input must be a double or single matrix."
%!   @() packtri({M}),                       "packtri:inputClass", "packtri: input must be a double or single matrix."
%!   @() packtri(struct("a", 1)),            "packtri:inputClass", "packtri: input must be a double or single matrix."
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
%! assert (num2hex (packtri (X)), num2hex (packed));
