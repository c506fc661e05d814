## unpacktri as Octave runs it: values to the bit, rows and columns of
## either kind, lengths that are not packed lengths, empty inputs and every
## message. A sparse result is built by the module, equal to the bit to the
## sum Octave itself gives.
##
## "unpacktri: vector is too long." needs a length above 2^63 - 1, beyond
## Octave's index type; the stand-in host's tests cover it.

%!shared X, f
%! f = 0.7071067811865475;
%! X = [1, 2*f, 3*f; 2*f, 4, 5*f; 3*f, 5*f, 6];

%!test  # the worked example, a row or a column, dense or sparse, to the bit
%! assert (num2hex (X(2, 1)), num2hex (1.414213562373095));
%! assert (num2hex (X(3, 1)), num2hex (2.1213203435596424));
%! assert (num2hex (X(3, 2)), num2hex (3.5355339059327373));
%! for y = {1:6, (1:6)', [1 2 3 4 5 6], sparse(1:6), sparse((1:6)')}
%!   Z = unpacktri (y{1});
%!   assert (issparse (Z), issparse (y{1}));
%!   assert (size (Z), [3 3]);
%!   assert (num2hex (full (Z)), num2hex (X));
%! endfor

%!test  # no output requested: the result still goes to ans
%! unpacktri (1:6);
%! assert (num2hex (ans), num2hex (X));

%!test  # the scale factor's bits
%! Z = unpacktri ([0 1 0]);
%! assert (num2hex (Z(2, 1)), "3fe6a09e667f3bcc");
%! assert (num2hex (Z(1, 2)), "3fe6a09e667f3bcc");

%!test  # the order is the largest that fits; what follows is ignored
%! for len = 0:16
%!   n = floor ((sqrt (8 * len + 1) - 1) / 2);
%!   y = -(1:len)' .^ 1.5;
%!   want = unpacktri (y(1:n * (n + 1) / 2));
%!   assert (size (want), [n n]);
%!   for v = {y, y', sparse(y), sparse(y')}
%!     Z = unpacktri (v{1});
%!     assert (issparse (Z), issparse (v{1}));
%!     assert (num2hex (full (Z)), num2hex (want));
%!   endfor
%! endfor

%!test  # sparse: stored entries become pairs, positions past the triangle vanish
%! y = sparse ([1 2 4 6 7 9], 1, [10 20 30 40 50 60], 9, 1);
%! Z = unpacktri (y);
%! assert (issparse (Z));
%! want = zeros (3);
%! want(1, 1) = 10;
%! want([2 4]) = 20 * f;
%! want(2, 2) = 30;
%! want(3, 3) = 40;
%! assert (num2hex (full (Z)), num2hex (want));
%! assert (nnz (Z), 5);
%! assert (nnz (unpacktri (y')), 5);

## A sparse diagonal element is the stored one, even where halving it would
## round: 2^-1074 and odd multiples of it.
%!test  # a subnormal diagonal element with its last bit set keeps it
%! t = 2^-1074;
%! for y = {sparse([t; 0; 3*t]), sparse([t, 0, 3*t])}
%!   Z = unpacktri (y{1});
%!   assert (num2hex (full (diag (Z))), num2hex ([t; 3*t]));
%! endfor

## Random packed vectors, columns and rows, with zeros (which Octave never
## stores), NaN, Inf, subnormals and entries past the triangle: the matrix is
## Octave's own sum of the lower triangle L and the transpose of its strictly
## lower part S, entry for entry and bit for bit.
%!test
%! rand ("state", 18);
%! values = [1.5, -2.25, 0, -0, NaN, Inf, -Inf, 2^-1074, -3*2^-1074, realmin, 1e-310, realmax];
%! for round = 1:200
%!   n = randi (13);
%!   len = n * (n + 1) / 2 + randi ([0, n]);
%!   v = zeros (len, 1);
%!   stored = find (rand (len, 1) < 2/3);
%!   v(stored) = values(randi (numel (values), numel (stored), 1));
%!   y = sparse (v);
%!   if (mod (round, 2))
%!     y = y.';
%!   endif
%!   [I, J] = find (tril (ones (n)));  # in packed order
%!   w = v(1:numel (I));
%!   off = I != J;
%!   w(off) = w(off) * f;
%!   L = sparse (I, J, w, n, n);
%!   S = sparse (I(off), J(off), w(off), n, n);
%!   ref = L + S.';
%!   Z = unpacktri (y);
%!   assert (issparse (Z) && isequal (size (Z), [n, n]));
%!   [zi, zj, zv] = find (Z);
%!   [ri, rj, rv] = find (ref);
%!   assert ([zi, zj], [ri, rj]);
%!   assert (cellstr (num2hex (zv)), cellstr (num2hex (rv)));
%! endfor

%!test  # empty vectors give an empty matrix of their kind
%! for y = {zeros(0, 1), zeros(1, 0), sparse(0, 1), sparse(1, 0)}
%!   Z = unpacktri (y{1});
%!   assert (size (Z), [0 0]);
%!   assert (issparse (Z), issparse (y{1}));
%! endfor

%!function two_outputs (f, x)
%!  [~, ~] = f (x);
%!endfunction

%!test  # every message and its identifier, exactly, and Octave goes on after each
%! cases = {
%!   @() unpacktri(),                        "unpacktri:inputCount", "unpacktri: requires 1 input argument."
%!   @() unpacktri(1:3, 1:3),                "unpacktri:inputCount", "unpacktri: requires 1 input argument."
%!   @() two_outputs(@unpacktri, 1:3),        "unpacktri:outputCount", "unpacktri: requires 1 output argument."
%!   @() unpacktri(ones(2)),                 "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri([]),                      "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri(sparse(ones(2, 3))),      "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri(ones(2, 3, 2)),           "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri(zeros(0, 0, 3)),          "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri(single(ones(2))),         "unpacktri:notVector", "unpacktri: is only defined for vector arguments!"
%!   @() unpacktri(uint8(1:3)),              "unpacktri:inputClass", "unpacktri: input must be a double or single vector."
%!   @() unpacktri([true false true]),       "unpacktri:inputClass", "unpacktri: input must be a double or single vector."
%!   @() unpacktri(sparse([true; false])),   "unpacktri:inputClass", "unpacktri: input must be a double or single vector."
%!   @() unpacktri("abc"),                   "unpacktri:inputClass", "unpacktri: input must be a double or single vector."
%!   @() unpacktri({1, 2, 3}),               "unpacktri:inputClass", "unpacktri: input must be a double or single vector."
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
%! assert (num2hex (unpacktri (1:6)), num2hex (X));

%!test  # trailing singleton dimensions make no N-d array
%! assert (unpacktri (ones (6, 1, 1)), unpacktri (ones (6, 1)));
%! assert (packtri (magic (3)(:, :, 1)), packtri (magic (3)));
