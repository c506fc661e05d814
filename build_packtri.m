function build_packtri(varargin)
%BUILD_PACKTRI Compile packtri and unpacktri with this host's own compiler.
%   BUILD_PACKTRI compiles the modules packtri and unpacktri from the
%   sources beside this file into its folder toolbox, where their help
%   files are, and writes the folder's Contents.m. Add that folder to the
%   path to use them:
%
%       build_packtri
%       addpath(fullfile(pwd, 'toolbox'))
%
%   BUILD_PACKTRI(OUTDIR) compiles them into OUTDIR instead, a character
%   vector or a string scalar, which it creates if need be, and copies the
%   help files and Contents.m there. Any folder will do, spaces and quotes
%   in its name included. Nothing is written outside OUTDIR but into a
%   temporary folder of its own, which is removed afterwards. When a
%   compile fails, the error shows the compiler's whole output; a folder
%   that existed keeps what it held, and a folder it created for OUTDIR is
%   removed again.
%
%   MATLAB compiles with its mex command, for the API with 64-bit indices
%   (-R2017b), and adds its own interface-version unit. GNU Octave compiles
%   with mkoctfile --mex and this project's interface-version unit
%   (hostapi/c_mexapi_version.cpp). Either needs a C++ compiler for C++20:
%   the one that mex -setup C++ chose, or Octave's own.
%
%   Every error it raises itself has an identifier build_packtri:*, such
%   as build_packtri:compileFailed.
%
%   See also PACKTRI, UNPACKTRI.

% Copyright (c) 2026 the packtri developers. BSD-3-Clause licence: LICENSE.

% The argument is checked before anything is created, so that a call that
% cannot work leaves no trace.
if nargin > 1
    error('build_packtri:tooManyInputs', ...
          'build_packtri: takes at most one argument, the output folder.');
end
root = fileparts(mfilename('fullpath'));
helpdir = fullfile(root, 'toolbox');
if nargin < 1
    outdir = helpdir;
else
    outdir = folder_name(varargin{1});
end

% The folders this call creates are removed again if the build fails; the
% topmost of them is found before mkdir makes it and any parents it needs.
created = '';
if ~exist(outdir, 'dir')
    created = first_missing(outdir);
    [made, why] = mkdir(outdir);
    if ~made
        if exist(created, 'dir')
            remove_folder(created);
        end
        error('build_packtri:cannotCreate', ...
              'build_packtri: cannot create %s: %s', outdir, why);
    end
    created = absolute(created);
end
try
    build(root, helpdir, absolute(outdir));
catch failure
    if ~isempty(created)
        remove_folder(created);
    end
    rethrow(failure);
end
end

function outdir = folder_name(arg)
if isstring(arg) && isscalar(arg) && ~ismissing(arg)
    arg = char(arg);
end
if ~ischar(arg) || isempty(arg) || ~isrow(arg)
    error('build_packtri:badFolder', ...
          ['build_packtri: the output folder must be given as a character ' ...
           'vector (or a string scalar) that names it.']);
end
outdir = arg;
end

% The first folder on the way down to FOLDER that does not exist yet, as
% FOLDER names it (relative names stay relative).
function top = first_missing(folder)
top = folder;
parent = fileparts(top);
while ~isempty(parent) && ~strcmp(parent, top) && ~exist(parent, 'dir')
    top = parent;
    parent = fileparts(top);
end
end

function build(root, helpdir, outdir)
octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

% The compilers run in a temporary folder, on a copy of the sources under
% plain relative names, and keep their own temporary files there too: the
% tools assemble command lines that a shell splits at spaces, and a split
% output path writes to whatever file its first piece names. Only finished
% modules leave that folder.
work = tempname();
mkdir(work);
for folder = {'layout', 'hostapi', 'packtri', 'unpacktri'}
    copy_tree(fullfile(root, folder{1}), fullfile(work, folder{1}));
end
back = cd(work);
tmpdir = getenv('TMPDIR');
setenv('TMPDIR', work);
restore = onCleanup(@() leave(back, tmpdir, work));

% Both modules are compiled before either replaces what the target folder
% holds, so a failed build leaves that folder as it was.
names = {'packtri', 'unpacktri'};
for name = names
    if octave
        build_octave(name{1}, [name{1} '.' mexext]);
    else
        build_matlab(name{1});
    end
end
for name = names
    module = [name{1} '.' mexext];
    % A module in use is never overwritten in place: it is cleared, and its
    % file replaced by a new one.
    clear(name{1});
    target = fullfile(outdir, module);
    if exist(target, 'file')
        delete(target);
    end
    copy_file(fullfile(work, module), target);
    fprintf('built %s\n', target);
end

if ~strcmp(outdir, absolute(helpdir))
    copy_file(fullfile(helpdir, 'packtri.m'), fullfile(outdir, 'packtri.m'));
    copy_file(fullfile(helpdir, 'unpacktri.m'), fullfile(outdir, 'unpacktri.m'));
end
write_contents(root, helpdir, outdir);
fprintf('to use them: addpath(''%s'')\n', strrep(outdir, '''', ''''''));
end

function build_octave(name, module)
% Octave's mkoctfile function shows only the tool's standard output, so
% the tool is run directly, its errors included.
tool = fullfile(feval('__octave_config_info__', 'bindir'), 'mkoctfile');
% Octave's own headers are system headers there, whose warnings are not
% the modules' to mend.
headers = feval('__octave_config_info__', 'octincludedir');
command = sprintf(['%s --mex -std=c++20 -DHOSTAPI_OCTAVE -I. -isystem %s %s/%s.cpp ' ...
                   'hostapi/c_mexapi_version.cpp -o %s 2>&1'], ...
                  shell_quote(tool), shell_quote(headers), name, name, module);
[status, output] = system(command);
if status ~= 0
    % A compiler that fails without a word is most often the wrong program
    % (CXX names it), so the error says which one mkoctfile ran.
    if isempty(strtrim(output))
        [~, compiler] = system([shell_quote(tool) ' -p CXX 2>&1']);
        error('build_packtri:compileFailed', ...
              ['build_packtri: mkoctfile failed for %s.cpp (exit status ' ...
               '%d) and printed nothing; the compiler it ran is %s'], ...
              name, status, strtrim(compiler));
    end
    error('build_packtri:compileFailed', ...
          ['build_packtri: mkoctfile failed for %s.cpp (exit status ' ...
           '%d):\n%s'], name, status, output);
end
if ~isempty(strtrim(output))
    fprintf('%s', output);
end
end

function build_matlab(name)
if ispc && ~isempty(strfind(mex_compiler(), 'MSVC'))
    standard = 'COMPFLAGS=$COMPFLAGS /std:c++20';
else
    standard = 'CXXFLAGS=$CXXFLAGS -std=c++20';
end
try
    mex('-R2017b', '-I.', standard, '-outdir', '.', fullfile(name, [name '.cpp']));
catch failure
    error('build_packtri:compileFailed', ...
          'build_packtri: mex failed for %s.cpp:\n%s', name, failure.message);
end
end

function name = mex_compiler()
config = mex.getCompilerConfigurations('C++', 'Selected');
name = '';
if ~isempty(config)
    name = config(1).ShortName;
end
end

function quoted = shell_quote(text)
if ispc
    quoted = ['"' text '"'];
else
    quoted = ['''' strrep(text, '''', '''\''''') ''''];
end
end

function leave(back, tmpdir, work)
cd(back);
setenv('TMPDIR', tmpdir);
remove_folder(work);
end

% A folder that cannot be removed only warns: the error that led here is
% the one to report.
function remove_folder(folder)
if exist('confirm_recursive_rmdir', 'builtin')
    confirm_recursive_rmdir(false, 'local');
end
[removed, why] = rmdir(folder, 's');
if ~removed
    warning('build_packtri:cannotRemove', ...
            'build_packtri: cannot remove %s: %s', folder, why);
end
end

% Files are copied by reading and writing them, which takes any name as it
% stands.
function copy_file(from, to)
in = fopen(from, 'rb');
if in < 0
    error('build_packtri:cannotRead', 'build_packtri: cannot read %s', from);
end
data = fread(in, Inf, '*uint8');
fclose(in);
out = fopen(to, 'wb');
if out < 0
    error('build_packtri:cannotWrite', 'build_packtri: cannot write %s', to);
end
count = fwrite(out, data);
if fclose(out) ~= 0 || count ~= numel(data)
    error('build_packtri:cannotWrite', 'build_packtri: cannot write %s', to);
end
end

function copy_tree(from, to)
mkdir(to);
entries = dir(from);
for k = 1:numel(entries)
    name = entries(k).name;
    if strcmp(name, '.') || strcmp(name, '..')
        continue;
    end
    if entries(k).isdir
        copy_tree(fullfile(from, name), fullfile(to, name));
    else
        copy_file(fullfile(from, name), fullfile(to, name));
    end
end
end

% Contents.m carries the version, which lives in CMakeLists.txt, and the
% date of its entry in CHANGELOG.md.
function write_contents(root, helpdir, outdir)
version = regexp(fileread(fullfile(root, 'CMakeLists.txt')), ...
                 'project\(packtri\s+VERSION\s+([0-9.]+)', 'tokens', 'once');
if isempty(version)
    error('build_packtri:noVersion', 'build_packtri: no version in %s', ...
          fullfile(root, 'CMakeLists.txt'));
end
version = version{1};
date = regexp(fileread(fullfile(root, 'CHANGELOG.md')), ...
              ['## \[' strrep(version, '.', '\.') '\] - (\S+)'], 'tokens', 'once');
if isempty(date)
    error('build_packtri:noChangelogEntry', ...
          'build_packtri: CHANGELOG.md has no entry for version %s', version);
end
text = fileread(fullfile(helpdir, 'Contents.m.in'));
text = strrep(text, '@PROJECT_VERSION@', version);
text = strrep(text, '@PACKTRI_RELEASE_DATE@', date{1});
fid = fopen(fullfile(outdir, 'Contents.m'), 'w');
if fid < 0
    error('build_packtri:cannotWrite', 'build_packtri: cannot write %s', ...
          fullfile(outdir, 'Contents.m'));
end
fwrite(fid, text);
fclose(fid);
end

function path = absolute(path)
back = cd(path);
path = pwd;
cd(back);
end
