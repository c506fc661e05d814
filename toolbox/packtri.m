function y = packtri(X)
%PACKTRI Scaled packed lower triangle of a symmetric or Hermitian matrix.
%   y = PACKTRI(X) returns the lower triangle of the real symmetric n-by-n
%   matrix X as a column of n*(n+1)/2 elements, column by column: X(1,1),
%   X(2,1), ..., X(n,1), X(2,2), ..., X(n,n), every off-diagonal element
%   multiplied by sqrt(2). Dot products of packed matrices are then trace
%   inner products: for symmetric A and B of the same order,
%
%       packtri(A)' * packtri(B)  equals  sum(sum(A .* B)) = trace(A*B)
%
%   up to rounding (the two sums add the same products in another order).
%   Element X(i,j), i >= j, is at position i + (j-1)*n - j*(j-1)/2 of y.
%
%   X is a double or single matrix, real or complex, dense or sparse
%   (sparse ones are double). Only its lower triangle is read: the upper
%   one is taken to mirror it and never looked at. y is dense or sparse,
%   and double or single, as X is; a single y is scaled by the single
%   nearest sqrt(2), 1.41421354, one single multiplication an element. A
%   sparse y keeps the stored entries of the lower triangle, stored zeros
%   too, and drops those above the diagonal. A one-column X (m-by-1,
%   0-by-1 and 1-by-1 too) is returned unchanged; a 0-by-0 X gives a
%   0-by-1 y. NaN, Inf and -0 are carried, not checked; an off-diagonal
%   element above realmax/sqrt(2) in magnitude (of its class) packs to Inf
%   or -Inf.
%
%   A complex X is taken as the Hermitian matrix its lower triangle gives:
%   y is complex, each part packed as above, the diagonal's imaginary part
%   zero (a Hermitian matrix's diagonal is real). For Hermitian A and B of
%   the same order, real(packtri(A)' * packtri(B)) = real(trace(A*B)).
%   A complex one-column X passes through unchanged, both parts.
%
%   An X of more than two dimensions is a stack of pages X(:,:,k,...),
%   each packed as the 2-D call would pack it: an n-by-n-by-k1-by-k2...
%   X gives an n*(n+1)/2-by-1-by-k1-by-k2... y, and an m-by-1-by-k... X
%   (every page one column) is returned unchanged. An empty stack (some
%   k = 0) gives an empty y of those dimensions.
%
%   Examples:
%       X = [1 2 3; 2 4 5; 3 5 6];
%       y = packtri(X)'     % 1  2.8284  4.2426  4  7.0711  6
%       unpacktri(y)        % X again
%
%       s = packtri(single(X));   % single: 1  2.8284271  4.2426405  4 ...
%
%       A = [2 1-1i; 1+1i 3];     % Hermitian
%       y = packtri(A)            % [2; 1.4142+1.4142i; 3]
%       real(y' * y)              % 17 = real(trace(A*A))
%       % The real vector a real solver wants: the real parts, then the
%       % imaginary parts off the diagonal (those of the diagonal are 0).
%       n = 2; d = cumsum([1, n:-1:2]); off = true(n*(n+1)/2, 1);
%       off(d) = false; v = [real(y); imag(y(off))];   % norm(v) = norm(A,'fro')
%
%       P = cat(3, X, 2*X);       % two pages
%       Y = packtri(P);           % 6-by-1-by-2, Y(:,:,k) = packtri(P(:,:,k))
%
%   Errors, checked in this order before anything is created, each with
%   its identifier (err.identifier in a catch):
%       packtri:inputCount   packtri: requires 1 input argument.
%       packtri:outputCount  packtri: requires 1 output argument.
%       packtri:inputClass   packtri: input must be a double or single
%                            matrix.
%       packtri:notSquare    packtri: matrix must be square.  (also for
%                            non-square pages)
%       packtri:tooLarge     packtri: matrix is too large.  (order above
%                            2^32 - 1)
%       packtri:tooManyDimensions
%                            packtri: input has more than 64 dimensions.
%                            (but a stack of columns passes through)
%   A y that memory cannot hold ends with the host's out-of-memory error.
%
%   See also UNPACKTRI.

% Copyright (c) 2026 the packtri developers. BSD-3-Clause licence: LICENSE.

% The host runs the module packtri.<mexext> of this folder and shows this
% file's comment as its help. This body runs only where that module is
% missing.
error('packtri:noModule', ...
      'packtri: no module packtri.%s for this host in %s; see its README.md.', ...
      mexext, fileparts(mfilename('fullpath')));
end
