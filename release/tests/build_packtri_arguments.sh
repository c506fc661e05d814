#!/usr/bin/env bash
# build_packtri_arguments.sh OCTAVE_CLI SOURCE_DIR
#
# Calls that cannot name an output folder: each fails at once with
# build_packtri's own message and identifier, and leaves nothing behind in
# the folder it was called from or in its temporary folder.
set -euo pipefail
octave=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/here" "$tmp/home" "$tmp/tmp"
export HOME=$tmp/home TMPDIR=$tmp/tmp SOURCE_DIR=$source

cd "$tmp/here"
"$octave" --norc --no-history --quiet --eval "$(cat <<'OCTAVE'
addpath (getenv ("SOURCE_DIR"));
folder = {"build_packtri:badFolder", ["build_packtri: the output folder must " ...
          "be given as a character vector (or a string scalar) that names it."]};
many = {"build_packtri:tooManyInputs", ...
        "build_packtri: takes at most one argument, the output folder."};
cases = {{3},             folder;
         {{"out"}},       folder;
         {["ab"; "cd"]},  folder;
         {""},            folder;
         {"out", "more"}, many};
failed = false;
for k = 1:rows (cases)
  try
    build_packtri (cases{k, 1}{:});
    got = {"(no error)", ""};
  catch err
    got = {err.identifier, err.message};
  end_try_catch
  want = cases{k, 2};
  if (! strcmp (got{1}, want{1}) || ! strcmp (got{2}, want{2}))
    printf ("case %d: build_packtri raised %s: %s\n", k, got{1}, got{2});
    failed = true;
  endif
endfor
exit (failed);
OCTAVE
)"
[ -z "$(ls -A "$tmp/here")" ] || { echo "build_packtri left files behind:"; ls -A "$tmp/here"; exit 1; }
[ -z "$(ls -A "$tmp/tmp")" ] || { echo "build_packtri left files in TMPDIR:"; ls -A "$tmp/tmp"; exit 1; }
