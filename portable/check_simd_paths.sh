#!/usr/bin/env bash
# Checks whether a built x86-64 module holds the instructions that only its
# SIMD paths use, which no compiler emits for plain loops: stores that bypass
# the cache (movntpd, movntps, movnti), prefetches and store fences.
#   check_simd_paths.sh MODULE absent|present
# objdump is taken from OBJDUMP, if set.
set -u
objdump=${OBJDUMP:-objdump}
[ $# -eq 2 ] || { echo "usage: $0 MODULE absent|present"; exit 2; }
module=$1 want=$2
name=$(basename "$module")
[ -f "$module" ] || { echo "FAIL: no such file $module"; exit 1; }
code=$("$objdump" -d --no-show-raw-insn "$module") || { echo "FAIL $name: not readable"; exit 1; }
found=$(grep -oE '\b(movntpd|movntps|movntdq|movnti|prefetch[a-z0-9]*|sfence)\b' <<<"$code" | sort | uniq -c | awk '{print $2 " x" $1}')
case $want in
  absent)
    [ -z "$found" ] || { echo "FAIL $name: holds" $found; exit 1; } ;;
  present)
    grep -q movnt <<<"$found" && grep -q sfence <<<"$found" ||
      { echo "FAIL $name: no streaming stores and fence, found: ${found:-nothing}"; exit 1; } ;;
  *) echo "usage: $0 MODULE absent|present"; exit 2 ;;
esac
echo "ok $name: SIMD-only instructions $want" $found
