#!/usr/bin/env bash
# Checks that two builds of a module are the same code calling the same host
# functions:
#   compare_modules.sh MODULE_A MODULE_B
# Their code must disassemble to the same instructions, their constants must
# be the same bytes, and their undefined dynamic symbols the same. The file
# name (which names the base symbol version), and so where the constants
# land, may differ: addresses are left out of the comparison of the code.
set -u
[ $# -eq 2 ] || { echo "usage: $0 MODULE_A MODULE_B"; exit 2; }
a=$1 b=$2
for f in "$a" "$b"; do [ -f "$f" ] || { echo "FAIL: no such file $f"; exit 1; }; done
status=0
fail() { echo "FAIL $a vs $b: $*"; status=1; }

code() {
  objdump -d --no-show-raw-insn -j .text "$1" | sed '1,3d' |
    sed -E 's/^ *[0-9a-f]+:\t//; s/ *#.*//; s/-?0x[0-9a-f]+\(%rip\)/ADDR(%rip)/g; s/\b[0-9a-f]+ </</g'
}
constants() { objdump -s -j .rodata "$1" | sed '1,3d' | awk '{print $2, $3, $4, $5}'; }
undefined() { nm -D --undefined-only "$1" | awk '{print $NF}' | sed 's/@.*//' | sort -u; }

if [ "$(code "$a")" != "$(code "$b")" ]; then
  fail "code differs:"
  diff <(code "$a") <(code "$b") | head -20
fi
[ "$(constants "$a")" = "$(constants "$b")" ] || fail "constants differ"
[ "$(undefined "$a")" = "$(undefined "$b")" ] ||
  fail "undefined symbols differ: $(undefined "$a" | tr '\n' ' ') vs $(undefined "$b" | tr '\n' ' ')"
[ -n "$(code "$a")" ] || fail "no code in $a"
[ $status -eq 0 ] && echo "ok $(basename "$a"): the same code and host calls in both builds"
exit $status
