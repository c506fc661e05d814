function X = unpacktri(y)
%UNPACKTRI Symmetric or Hermitian matrix from its scaled packed lower triangle.
%   X = UNPACKTRI(y) is the inverse of PACKTRI: the symmetric n-by-n
%   matrix whose lower triangle, column by column, is the vector y, every
%   off-diagonal element multiplied by 1/sqrt(2) and mirrored above the
%   diagonal; the diagonal is taken exactly. Element y(p) with
%   p = i + (j-1)*n - j*(j-1)/2, i >= j, gives X(i,j) and X(j,i).
%
%   y is a double or single row or column vector, real or complex, dense or
%   sparse (sparse ones are double). The order n is the largest with
%   n*(n+1)/2 <= numel(y); further elements are ignored, so a y of 7
%   elements gives a 3-by-3 X. X is dense or sparse, and double or single,
%   as y is; a single X is scaled by 0.707106769, the single quotient of 1
%   by the single sqrt(2), one single multiplication an element. A sparse
%   X stores y's nonzero entries on both sides of the diagonal (stored
%   zeros of y are left out), and a sparse row gives the same X as the
%   column. A 0-by-1 or 1-by-0 y gives a 0-by-0 X; [] (0-by-0) is no
%   vector and gives the vector message below. A round trip
%   UNPACKTRI(PACKTRI(A)) gives the diagonal of A back exactly and the
%   other elements within one unit in the last place of A's class.
%
%   A complex y gives the Hermitian X: below the diagonal each part times
%   1/sqrt(2), above it the conjugate (the imaginary part's sign flipped,
%   nothing else), on it the real part of y's element. A sparse complex X is
%   the host's L + L' entry for entry, L its lower triangle: no entry whose
%   two parts are zero is stored.
%
%   A y of more than two dimensions is a stack of pages, each a vector
%   unpacked as the 2-D call would unpack it: an l-by-1-by-k1-by-k2... or
%   1-by-l-by-k1-by-k2... y gives an n-by-n-by-k1-by-k2... X. An empty
%   stack (some k = 0) gives an empty X of those dimensions.
%
%   Examples:
%       y = [1; 2.8284271247461903; 4.242640687119286; 4; 7.0710678118654755; 6];
%       X = unpacktri(y)    % [1 2 3; 2 4 5; 3 5 6]
%       packtri(X)          % y again
%
%       S = unpacktri(single(y));   % a single 3-by-3 matrix
%
%       A = [2 1-1i; 1+1i 3];
%       unpacktri(packtri(A))       % A again, to within one ulp
%
%       Y = cat(3, y, 2*y);     % two packed pages, 6-by-1-by-2
%       P = unpacktri(Y);       % 3-by-3-by-2: P(:,:,k) = unpacktri(Y(:,:,k))
%
%   Errors, checked in this order before anything is created, each with
%   its identifier (err.identifier in a catch):
%       unpacktri:inputCount   unpacktri: requires 1 input argument.
%       unpacktri:outputCount  unpacktri: requires 1 output argument.
%       unpacktri:inputClass   unpacktri: input must be a double or single
%                              vector.
%       unpacktri:notVector    unpacktri: is only defined for vector
%                              arguments!  (also for pages that are not
%                              vectors)
%       unpacktri:tooLong      unpacktri: vector is too long.  (numel(y)
%                              above 2^63 - 1)
%       unpacktri:tooManyDimensions
%                              unpacktri: input has more than 64 dimensions.
%   An X that memory cannot hold ends with the host's out-of-memory error.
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
