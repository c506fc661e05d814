#!/usr/bin/env bash
# build_packtri.sh OCTAVE_CLI SOURCE_DIR CHECK_M
#
# Builds the modules inside Octave as a user does from a copy of the
# sources (the build script, the version's two homes and the source
# folders, nothing of any build tree) whose path holds spaces and quotes:
# once into the copy's toolbox/, once into an output folder whose path
# holds them too. Each time a new Octave, started elsewhere with only the
# folder built into on its path, checks a user's first calls, and the
# temporary folder the build was given is left empty.
set -euo pipefail
octave=$1 source=$2 check=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy="$tmp/a space/pack 'tri\""
out="$tmp/out put/it's \"here\""
mkdir -p "$copy" "$tmp/elsewhere" "$tmp/home" "$tmp/tmp"
export HOME=$tmp/home TMPDIR=$tmp/tmp
cp -R "$source"/{build_packtri.m,CMakeLists.txt,CHANGELOG.md,layout,hostapi,packtri,unpacktri,toolbox} "$copy"
rm -f "$copy"/toolbox/*.mex* "$copy/toolbox/Contents.m"

run_octave() {
  "$octave" --norc --no-history --quiet --eval "$1"
}

# Paths reach Octave through the environment, which spares them any quoting.
export BUILT_INTO
for BUILT_INTO in "$copy/toolbox" "$out"; do
  if [ "$BUILT_INTO" = "$copy/toolbox" ]; then
    (cd "$copy" && run_octave "build_packtri")
  else
    (cd "$copy" && run_octave "build_packtri (getenv ('BUILT_INTO'))")
  fi
  for file in packtri.mex unpacktri.mex Contents.m packtri.m unpacktri.m; do
    [ -f "$BUILT_INTO/$file" ] || { echo "build_packtri did not write $BUILT_INTO/$file"; exit 1; }
  done
  [ -z "$(ls -A "$tmp/tmp")" ] || { echo "build_packtri left files in TMPDIR:"; ls -A "$tmp/tmp"; exit 1; }
  (cd "$tmp/elsewhere" && run_octave "from = getenv ('BUILT_INTO'); addpath (from); source ('$check');")
done
