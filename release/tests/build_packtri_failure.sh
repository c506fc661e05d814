#!/usr/bin/env bash
# build_packtri_failure.sh OCTAVE_CLI SOURCE_DIR
#
# A build that fails, into a folder "victim dir" beside a file "victim":
# the error shows the compiler's own message, the file beside is untouched,
# the parent folder holds nothing new, the module the output folder already
# held is still the old one (the second module is the one that fails), and
# the temporary folder the build was given is left empty.
set -euo pipefail
octave=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/copy" "$tmp/home" "$tmp/tmp" "$tmp/parent"
export HOME=$tmp/home TMPDIR=$tmp/tmp
cp -R "$source"/{build_packtri.m,CMakeLists.txt,CHANGELOG.md,layout,hostapi,packtri,unpacktri,toolbox} "$tmp/copy"
rm -f "$tmp/copy"/toolbox/*.mex* "$tmp/copy/toolbox/Contents.m"
printf '#error this copy does not compile\n' >> "$tmp/copy/unpacktri/unpacktri.cpp"
printf 'precious\n' > "$tmp/parent/victim"
mkdir "$tmp/parent/victim dir"
printf 'old module\n' > "$tmp/parent/victim dir/packtri.mex"

export BUILT_INTO="$tmp/parent/victim dir"
if output=$(cd "$tmp/copy" && "$octave" --norc --no-history --quiet \
              --eval "build_packtri (getenv ('BUILT_INTO'))" 2>&1); then
  echo "build_packtri succeeded on a source that does not compile"; exit 1
fi
grep -q "build_packtri: mkoctfile failed for unpacktri.cpp" <<<"$output" || { echo "$output"; exit 1; }
grep -q "#error this copy does not compile" <<<"$output" ||
  { echo "the compiler's message is missing:"; echo "$output"; exit 1; }
[ "$(cat "$tmp/parent/victim")" = precious ] || { echo "the file beside the target changed"; exit 1; }
[ "$(ls -A "$tmp/parent")" = "$(printf 'victim\nvictim dir')" ] || { ls -A "$tmp/parent"; exit 1; }
[ "$(ls -A "$tmp/parent/victim dir")" = packtri.mex ] || { ls -A "$tmp/parent/victim dir"; exit 1; }
[ "$(cat "$tmp/parent/victim dir/packtri.mex")" = "old module" ] ||
  { echo "a failed build replaced the module the folder held"; exit 1; }
[ -z "$(ls -A "$tmp/tmp")" ] || { echo "build_packtri left files in TMPDIR:"; ls -A "$tmp/tmp"; exit 1; }
