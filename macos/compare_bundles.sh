#!/usr/bin/env bash
# Checks that two builds of a module differ only in the interface release
# they report:
#   compare_bundles.sh BUNDLE_A RELEASE_A BUNDLE_B RELEASE_B
# Their code must be the same instruction for instruction except the store
# of the release in mexfilerequiredapiversion (RELEASE_A in A, RELEASE_B in
# B), and their load commands (but for the UUID), symbols and all other
# section contents must be the same.
# llvm-objdump and llvm-nm are taken from OBJDUMP and NM, if set.
set -u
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

# Rewrites the release store, the line of mexfilerequiredapiversion that
# moves the immediate FROM through its first argument, to store TO; fails
# unless there is exactly one.
release_store() {
  awk -v from="$(printf '$0x%x,' "$(($1))")" -v to="$(printf '$0x%x,' "$(($2))")" '
    / <_mexfilerequiredapiversion>:$/ {f = 1} /^$/ {f = 0}
    f && $2 == "movl" && $3 == from && $4 == "(%rdi)" {$3 = to; n++}
    {print} END {exit n != 1}'
}
if ! code_a=$(code "$a" | release_store "$release_a" "$release_a"); then
  fail "$(basename "$a") has no single store of $release_a in mexfilerequiredapiversion"
elif ! code_b=$(code "$b" | release_store "$release_b" "$release_a"); then
  fail "$(basename "$b") has no single store of $release_b in mexfilerequiredapiversion"
elif [ "$code_a" != "$code_b" ]; then
  fail "code differs beyond the release store:"
  diff <(echo "$code_a") <(echo "$code_b") | head -20
fi
diff -q <(data "$a") <(data "$b") >/dev/null || fail "section contents differ"
diff -q <(headers "$a") <(headers "$b") >/dev/null || fail "load commands differ"
diff -q <(symbols "$a") <(symbols "$b") >/dev/null || fail "symbols differ"

[ $status -eq 0 ] && echo "ok $(basename "$a") and $(basename "$b") differ only in the release"
exit $status
