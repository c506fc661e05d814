#!/usr/bin/env bash
# toolbox_install.sh CMAKE BUILD_DIR READELF MEXRUN|"" EXAMPLE [OCTAVE_CLI CHECK_M]
#
# Installs the build into a fresh prefix as a user would, then checks the
# toolbox folder: its files, that no module carries a run path, that the
# installed Linux modules load and run in the stand-in host exactly as the
# built ones do, and, given octave-cli, that a fresh Octave started outside
# the source tree with only that folder added to its path runs both
# functions and shows their help.
set -euo pipefail
cmake=$1 build=$2 readelf=$3 mexrun=$4 example=$5 octave=${6:-} check=${7:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log"
dir=$tmp/prefix/packtri
status=0
for file in packtri.m unpacktri.m Contents.m README.md LICENSE CHANGELOG.md \
            packtri.mexa64 unpacktri.mexa64; do
  [ -f "$dir/$file" ] || { echo "missing from the toolbox folder: $file"; status=1; }
done

# Every ELF file installed: no run path of any kind.
for module in "$dir"/*; do
  if [ "$(head -c 4 "$module" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
    if "$readelf" -d "$module" | grep -E '\((RPATH|RUNPATH)\)'; then
      echo "run path left in $module"; status=1
    fi
  fi
done

# The installed modules are loaded by file name, with no run path to find
# the host's libraries, and give what the built ones give.
for name in packtri unpacktri; do
  [ -n "$mexrun" ] || break
  input=$example
  [ $name = unpacktri ] && input=$tmp/packed.mtx
  "$mexrun" "$dir/$name.mexa64" "$input" "$tmp/installed.mtx"
  "$mexrun" "$build/$name.mexa64" "$input" "$tmp/built.mtx"
  cmp "$tmp/installed.mtx" "$tmp/built.mtx" || { echo "$name: installed and built modules differ"; status=1; }
  [ $name = packtri ] && cp "$tmp/installed.mtx" "$tmp/packed.mtx"
done
if [ -n "$mexrun" ]; then
  grep -qx '2 1 0.70710678118654757' "$tmp/packed.mtx" || { echo "packtri: unexpected result"; status=1; }
fi

if [ -n "$octave" ]; then
  mkdir "$tmp/elsewhere" "$tmp/home"
  (cd "$tmp/elsewhere" && HOME=$tmp/home "$octave" --norc --no-history --quiet \
     --eval "from = '$dir'; addpath (from); source ('$check');") || status=1
fi
exit $status
