function build_packtri(outdir)
%BUILD_PACKTRI Compile packtri and unpacktri with this host's own compiler.
%   BUILD_PACKTRI compiles the modules packtri and unpacktri from the
%   sources beside this file into its folder toolbox, where their help
%   files are, and writes the folder's Contents.m. Add that folder to the
%   path to use them:
%
%       build_packtri
%       addpath(fullfile(pwd, 'toolbox'))
%
%   BUILD_PACKTRI(OUTDIR) compiles them into OUTDIR instead and copies the
%   help files and Contents.m there.
%
%   MATLAB compiles with its mex command, for the API with 64-bit indices
%   (-R2017b), and adds its own interface-version unit. GNU Octave compiles
%   with mkoctfile --mex and this project's interface-version unit
%   (hostapi/c_mexapi_version.cpp). Either needs a C++ compiler for C++20:
%   the one that mex -setup C++ chose, or Octave's own.
%
%   See also PACKTRI, UNPACKTRI.

% Copyright (c) 2026 the packtri developers. BSD-3-Clause licence: LICENSE.

root = fileparts(mfilename('fullpath'));
helpdir = fullfile(root, 'toolbox');
if nargin < 1
    outdir = helpdir;
end
if ~exist(outdir, 'dir')
    mkdir(outdir);
end
outdir = absolute(outdir);
octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

% The module's own source is all a build names: the headers of layout/,
% hostapi/, packtri/ and unpacktri/ are found through the include path.
for name = {'packtri', 'unpacktri'}
    source = fullfile(root, name{1}, [name{1} '.cpp']);
    target = fullfile(outdir, [name{1} '.' mexext]);
    if octave
        build_octave(root, source, target);
    else
        build_matlab(root, source, outdir);
    end
    % A module loaded before stays in use until it is cleared.
    clear(name{1});
    fprintf('built %s\n', target);
end

if ~strcmp(outdir, absolute(helpdir))
    copyfile(fullfile(helpdir, 'packtri.m'), outdir);
    copyfile(fullfile(helpdir, 'unpacktri.m'), outdir);
end
write_contents(root, helpdir, outdir);
fprintf('to use them: addpath(''%s'')\n', outdir);
end

function build_octave(root, source, target)
% mkoctfile leaves its object files in the current folder, so it works in
% a folder of its own.
work = tempname();
mkdir(work);
back = cd(work);
[output, status] = mkoctfile('--mex', '-std=c++20', '-DHOSTAPI_OCTAVE', ['-I' root], ...
                             source, fullfile(root, 'hostapi', 'c_mexapi_version.cpp'), ...
                             '-o', target);
cd(back);
confirm_recursive_rmdir(false, 'local');
rmdir(work, 's');
if status ~= 0
    error('build_packtri: mkoctfile failed for %s:\n%s', source, output);
end
end

function build_matlab(root, source, outdir)
if ispc && ~isempty(strfind(mex_compiler(), 'MSVC'))
    standard = 'COMPFLAGS=$COMPFLAGS /std:c++20';
else
    standard = 'CXXFLAGS=$CXXFLAGS -std=c++20';
end
mex('-R2017b', ['-I' root], standard, '-outdir', outdir, source);
end

function name = mex_compiler()
config = mex.getCompilerConfigurations('C++', 'Selected');
name = '';
if ~isempty(config)
    name = config(1).ShortName;
end
end

% Contents.m carries the version, which lives in CMakeLists.txt, and the
% date of its entry in CHANGELOG.md.
function write_contents(root, helpdir, outdir)
version = regexp(fileread(fullfile(root, 'CMakeLists.txt')), ...
                 'project\(packtri\s+VERSION\s+([0-9.]+)', 'tokens', 'once');
if isempty(version)
    error('build_packtri: no version in %s', fullfile(root, 'CMakeLists.txt'));
end
version = version{1};
date = regexp(fileread(fullfile(root, 'CHANGELOG.md')), ...
              ['## \[' strrep(version, '.', '\.') '\] - (\S+)'], 'tokens', 'once');
if isempty(date)
    error('build_packtri: CHANGELOG.md has no entry for version %s', version);
end
text = fileread(fullfile(helpdir, 'Contents.m.in'));
text = strrep(text, '@PROJECT_VERSION@', version);
text = strrep(text, '@PACKTRI_RELEASE_DATE@', date{1});
fid = fopen(fullfile(outdir, 'Contents.m'), 'w');
fwrite(fid, text);
fclose(fid);
end

function path = absolute(path)
back = cd(path);
path = pwd;
cd(back);
end
