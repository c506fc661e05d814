#!/usr/bin/env bash
# archives.sh CPACK CPACK_CONFIG CMAKE READELF VERSION MANIFEST
#
# Runs CPack as `cmake --build build --target package` does, into a fresh
# folder, and checks each archive: its name, that it unpacks to the folder
# packtri holding exactly the common files and its platform's modules (no
# test, fixture or stand-in host file, no other platform's module), and that
# no ELF module in it carries a run path. MANIFEST has a line a platform:
# "PLATFORM FORMAT MODULE...".
set -euo pipefail
cpack=$1 config=$2 cmake=$3 readelf=$4 version=$5 manifest=$6
# What every archive holds besides its modules.
common='packtri.m unpacktri.m Contents.m README.md LICENSE CHANGELOG.md'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cpack" --config "$config" -B "$tmp/out" >"$tmp/cpack.log" || { cat "$tmp/cpack.log"; exit 1; }
status=0
expected_archives=()
while read -r platform format modules; do
  case $format in TGZ) ext=tar.gz ;; ZIP) ext=zip ;; *) echo "unknown format $format"; exit 1 ;; esac
  archive=packtri-$version-$platform.$ext
  expected_archives+=("$archive")
  if [ ! -f "$tmp/out/$archive" ]; then
    echo "missing archive $archive"; status=1; continue
  fi
  want=$(printf 'packtri/%s\n' $common $modules | sort)
  got=$(cd "$tmp/out" && "$cmake" -E tar tf "$archive" | grep -v '/$' | sort)
  if [ "$want" != "$got" ]; then
    echo "$archive holds:"; echo "$got"; echo "instead of:"; echo "$want"; status=1
  fi
  mkdir "$tmp/$platform"
  (cd "$tmp/$platform" && "$cmake" -E tar xf "$tmp/out/$archive")
  for module in $modules; do
    file=$tmp/$platform/packtri/$module
    if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] &&
       "$readelf" -d "$file" | grep -E '\((RPATH|RUNPATH)\)'; then
      echo "run path left in $archive: $module"; status=1
    fi
  done
done <"$manifest"

got=$(cd "$tmp/out" && ls packtri-* | sort)
want=$(printf '%s\n' "${expected_archives[@]}" | sort)
[ "$got" = "$want" ] || { echo "archives written:"; echo "$got"; echo "instead of:"; echo "$want"; status=1; }
exit $status
