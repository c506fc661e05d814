function y = packtri(X)
%PACKTRI Scaled packed lower triangle of a symmetric matrix.
%   y = PACKTRI(X) returns the lower triangle of the real symmetric n-by-n
%   matrix X as a column of n*(n+1)/2 elements, column by column: X(1,1),
%   X(2,1), ..., X(n,1), X(2,2), ..., X(n,n), every off-diagonal element
%   multiplied by sqrt(2). Dot products of packed matrices are then trace
%   inner products: for symmetric A and B of the same order,
%
%       packtri(A)' * packtri(B)  equals  sum(sum(A .* B)) = trace(A*B)
%
%   up to rounding (the two sums add the same products in another order). Element X(i,j), i >= j, is at position
%   i + (j-1)*n - j*(j-1)/2 of y.
%
%   X is a real double matrix, dense or sparse. Only its lower triangle is
%   read: the upper one is taken to mirror it and never looked at. y is
%   dense or sparse as X is; a sparse y keeps the stored entries of the
%   lower triangle, stored zeros too, and drops those above the diagonal.
%   A one-column X (m-by-1, 0-by-1 and 1-by-1 too) is returned unchanged;
%   a 0-by-0 X gives a 0-by-1 y. NaN, Inf and -0 are carried, not checked;
%   an off-diagonal element above realmax/sqrt(2) in magnitude packs to
%   Inf or -Inf, since its scaled value exceeds the range of a double.
%
%   Example:
%       X = [1 2 3; 2 4 5; 3 5 6];
%       y = packtri(X)'     % 1  2.8284  4.2426  4  7.0711  6
%       unpacktri(y)        % X again
%
%   Errors, checked in this order before anything is created:
%       packtri: requires 1 input argument.
%       packtri: requires 1 output argument.
%       packtri: input must be a real double matrix.
%       packtri: input must be a 2-D matrix.
%       packtri: matrix must be square.
%       packtri: matrix is too large.       (order above 2^32 - 1)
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
