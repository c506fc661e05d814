function X = unpacktri(y)
%UNPACKTRI Symmetric matrix from its scaled packed lower triangle.
%   X = UNPACKTRI(y) is the inverse of PACKTRI: the real symmetric n-by-n
%   matrix whose lower triangle, column by column, is the vector y, every
%   off-diagonal element multiplied by 1/sqrt(2) and mirrored above the
%   diagonal; the diagonal is taken exactly. Element y(p) with
%   p = i + (j-1)*n - j*(j-1)/2, i >= j, gives X(i,j) and X(j,i).
%
%   y is a real double row or column vector, dense or sparse. The order n
%   is the largest with n*(n+1)/2 <= numel(y); further elements are
%   ignored, so a y of 7 elements gives a 3-by-3 X. X is dense or sparse
%   as y is; a sparse X stores y's entries, stored zeros too, on both sides
%   of the diagonal, and a sparse row gives the same X as the column. A
%   0-by-1 or 1-by-0 y gives a 0-by-0 X; [] (0-by-0) is no vector and gives
%   the vector message below. A round trip UNPACKTRI(PACKTRI(A)) gives the
%   diagonal of A back exactly and the other elements within one unit in
%   the last place.
%
%   Example:
%       y = [1; 2.8284271247461903; 4.242640687119286; 4; 7.0710678118654755; 6];
%       X = unpacktri(y)    % [1 2 3; 2 4 5; 3 5 6]
%       packtri(X)          % y again
%
%   Errors, checked in this order before anything is created:
%       unpacktri: requires 1 input argument.
%       unpacktri: requires 1 output argument.
%       unpacktri: input must be a real double vector.
%       unpacktri: is only defined for vector arguments!
%       unpacktri: vector is too long.      (numel(y) above 2^63 - 1)
%
%   See also PACKTRI.

% Copyright (c) 2026 the packtri developers. BSD-3-Clause licence: LICENSE.

% The host runs the module unpacktri.<mexext> of this folder and shows this
% file's comment as its help. This body runs only where that module is
% missing.
error('unpacktri:noModule', ...
      'unpacktri: no module unpacktri.%s for this host in %s; see its README.md.', ...
      mexext, fileparts(mfilename('fullpath')));
end
