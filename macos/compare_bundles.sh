#!/usr/bin/env bash
# Checks that two builds of a module differ only in the interface release
# they report:
#   compare_bundles.sh BUNDLE_A RELEASE_A BUNDLE_B RELEASE_B
# Their code must be the same instruction for instruction but for the
# constants of mexfilerequiredapiversion, which must store RELEASE_A in A and
# RELEASE_B in B and the same interface version in both; and their load
# commands (but for the UUID), symbols and all other section contents must be
# the same. Either processor, x86-64 or arm64.
# llvm-objdump and llvm-nm are taken from OBJDUMP and NM, if set.
set -u
here=$(dirname "$0")
objdump=${OBJDUMP:-llvm-objdump}
nm=${NM:-llvm-nm}
[ $# -eq 4 ] || { echo "usage: $0 BUNDLE_A RELEASE_A BUNDLE_B RELEASE_B"; exit 2; }
a=$1 release_a=$2 b=$3 release_b=$4
status=0
fail() { echo "FAIL $(basename "$a") vs $(basename "$b"): $*"; status=1; }
for f in "$a" "$b"; do [ -f "$f" ] || { echo "FAIL: no such file $f"; exit 1; }; done

# Everything below leaves out the file name, which the tools print.
code() {
  "$objdump" -d --print-imm-hex --no-show-raw-insn "$1" | sed '1,2d' |
    awk '/^ *[0-9a-f]+:/ {sub(/ *##.*/, ""); $1 = $1} {print}'
}
data() {
  "$objdump" -s "$1" | sed '1,2d' |
    awk '/^Contents of section/ {skip = ($4 == "__TEXT,__text:")} !skip'
}
headers() { "$objdump" --macho --private-headers "$1" | sed 1d | grep -v '^ *uuid '; }
symbols() { "$nm" -m "$1"; }

# The code of mexfilerequiredapiversion (want 1) or everything else (want 0);
# the first is compared with its constants masked, after what it stores
# (api_stores.awk) has been checked.
function_of() { awk '/ <_mexfilerequiredapiversion>:$/ {f = 1} /^$/ {f = 0} f == want' want="$2" <<<"$1"; }
masked() { sed -E 's/[#$]0x[0-9a-f]+|[#$][0-9]+/IMM/g'; }
if ! code_a=$(code "$a") || ! code_b=$(code "$b"); then
  fail "not readable"
else
  stores_a=$(function_of "$code_a" 1 | awk -f "$here/api_stores.awk" | sort)
  stores_b=$(function_of "$code_b" 1 | awk -f "$here/api_stores.awk" | sort)
  release_of() { sed -n 's/ arg1$//p' <<<"$1"; }
  version_of() { sed -n 's/ arg2$//p' <<<"$1"; }
  if [ "$(release_of "$stores_a")" != "$(printf '0x%x' "$((release_a))")" ]; then
    fail "$(basename "$a") stores release '$(release_of "$stores_a")', want $release_a"
  elif [ "$(release_of "$stores_b")" != "$(printf '0x%x' "$((release_b))")" ]; then
    fail "$(basename "$b") stores release '$(release_of "$stores_b")', want $release_b"
  elif [ -z "$(version_of "$stores_a")" ] || [ "$(version_of "$stores_a")" != "$(version_of "$stores_b")" ]; then
    fail "interface versions '$(version_of "$stores_a")' and '$(version_of "$stores_b")' differ"
  elif [ "$(function_of "$code_a" 1 | masked)" != "$(function_of "$code_b" 1 | masked)" ]; then
    fail "mexfilerequiredapiversion differs beyond its constants:"
    diff <(function_of "$code_a" 1) <(function_of "$code_b" 1) | head -20
  elif [ "$(function_of "$code_a" 0)" != "$(function_of "$code_b" 0)" ]; then
    fail "code differs outside mexfilerequiredapiversion:"
    diff <(function_of "$code_a" 0) <(function_of "$code_b" 0) | head -20
  fi
fi
diff -q <(data "$a") <(data "$b") >/dev/null || fail "section contents differ"
diff -q <(headers "$a") <(headers "$b") >/dev/null || fail "load commands differ"
diff -q <(symbols "$a") <(symbols "$b") >/dev/null || fail "symbols differ"

[ $status -eq 0 ] && echo "ok $(basename "$a") and $(basename "$b") differ only in the release"
exit $status
