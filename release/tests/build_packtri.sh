#!/usr/bin/env bash
# build_packtri.sh OCTAVE_CLI SOURCE_DIR CHECK_M
#
# Builds the modules inside Octave as a user does from a copy of the
# sources: the build script, the version's two homes and the source
# folders, nothing of any build tree. Then a new Octave, started elsewhere
# with only the folder it built into on its path, checks a user's first
# calls.
set -euo pipefail
octave=$1 source=$2 check=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/copy" "$tmp/elsewhere" "$tmp/home"
export HOME=$tmp/home
cp -R "$source"/{build_packtri.m,CMakeLists.txt,CHANGELOG.md,layout,hostapi,packtri,unpacktri,toolbox} "$tmp/copy"
rm -f "$tmp/copy"/toolbox/*.mex* "$tmp/copy/toolbox/Contents.m"

(cd "$tmp/copy" && "$octave" --norc --no-history --quiet --eval "build_packtri")
for file in packtri.mex unpacktri.mex Contents.m; do
  [ -f "$tmp/copy/toolbox/$file" ] || { echo "build_packtri did not write toolbox/$file"; exit 1; }
done
cd "$tmp/elsewhere"
"$octave" --norc --no-history --quiet --eval "from = '$tmp/copy/toolbox'; addpath (from); source ('$check');"
