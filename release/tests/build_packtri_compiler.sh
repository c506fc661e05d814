#!/usr/bin/env bash
# build_packtri_compiler.sh OCTAVE_CLI SOURCE_DIR
#
# A compiler that fails, whatever the sources: one that explains itself on
# both of its output streams and one that says nothing. The error carries
# build_packtri's identifier and either the compiler's whole output or the
# compiler's name. An output folder that build_packtri had to create, its
# parents included, is gone again; one that existed still holds exactly what
# it held; the temporary folder the build was given is left empty.
set -euo pipefail
octave=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/home" "$tmp/tmp" "$tmp/parent/kept"
export HOME=$tmp/home TMPDIR=$tmp/tmp SOURCE_DIR=$source
printf '#!/bin/sh\necho "talking compiler: first line"\necho "talking compiler: second line" >&2\nexit 1\n' \
  > "$tmp/bin/talking"
chmod +x "$tmp/bin/talking"
printf 'old module\n' > "$tmp/parent/kept/packtri.mex"

# The error reaches the standard output alone, so that what the compiler
# printed counts only when the error holds it.
# compiler|output folder|a line the error must hold (another, if any)
cases=(
  "$tmp/bin/talking|$tmp/parent/new dir/it's \"here\"|talking compiler: first line|talking compiler: second line"
  "/bin/false|$tmp/parent/kept|printed nothing; the compiler it ran is /bin/false|"
)
export BUILT_INTO
for row in "${cases[@]}"; do
  IFS='|' read -r compiler BUILT_INTO line1 line2 <<<"$row"
  if output=$(cd "$tmp/parent" && CXX=$compiler "$octave" --norc --no-history --quiet --eval "
      addpath (getenv ('SOURCE_DIR'));
      try
        build_packtri (getenv ('BUILT_INTO'));
      catch err
        printf ('%s\n%s\n', err.identifier, err.message);
        exit (1);
      end_try_catch" 2>"$tmp/stderr"); then
    echo "build_packtri succeeded with the compiler $compiler"; exit 1
  fi
  for want in build_packtri:compileFailed "build_packtri: mkoctfile failed for packtri.cpp" \
              "$line1" ${line2:+"$line2"}; do
    grep -qF -- "$want" <<<"$output" ||
      { echo "with $compiler, no '$want' in:"; echo "$output"; cat "$tmp/stderr"; exit 1; }
  done
  [ "$(ls -A "$tmp/parent")" = kept ] || { echo "with $compiler, the parent holds:"; ls -A "$tmp/parent"; exit 1; }
  [ "$(ls -A "$tmp/parent/kept")" = packtri.mex ] &&
    [ "$(cat "$tmp/parent/kept/packtri.mex")" = "old module" ] ||
    { echo "with $compiler, the folder that existed changed"; ls -A "$tmp/parent/kept"; exit 1; }
  [ -z "$(ls -A "$tmp/tmp")" ] || { echo "build_packtri left files in TMPDIR:"; ls -A "$tmp/tmp"; exit 1; }
done
