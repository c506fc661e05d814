#!/usr/bin/env bash
# Checks what a built module shows the dynamic loader:
#   check_module_binary.sh MODULE NEEDED... -- ALLOWED_UNDEFINED...
# It must export exactly mexFunction and mexfilerequiredapiversion, both at
# version MEX, and define no other dynamic symbol (an absolute one included);
# define only the base version (named after its file) and MEX; have no soname
# and no run path; need exactly the NEEDED libraries; and leave undefined
# only the ALLOWED_UNDEFINED functions.
set -u
module=$1; shift
needed=(); allowed=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do needed+=("$1"); shift; done
[ $# -gt 0 ] && shift
allowed=("$@")
name=$(basename "$module")
status=0
fail() { echo "FAIL $name: $*"; status=1; }
sorted() { printf '%s\n' "$@" | sed '/^$/d' | sort -u; }

[ -f "$module" ] || { echo "FAIL: no such file $module"; exit 1; }

# Every defined dynamic symbol, absolute ones too.
defined=$(readelf --dyn-syms -W "$module" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && NF >= 8 {print $8}' | sort -u)
want=$(sorted "mexFunction@@MEX" "mexfilerequiredapiversion@@MEX")
[ "$defined" = "$want" ] || fail "exports $(echo $defined), want $(echo $want)"

versions=$(readelf -V -W "$module" | awk '/Version definition section/ {d=1; next} /Version needs section/ {d=0} d && /Name:/ {for (i=1;i<=NF;i++) if ($i=="Name:") print $(i+1), ($0 ~ /BASE/ ? "BASE" : "")}')
[ "$versions" = "$(printf '%s BASE\nMEX ' "$name")" ] || fail "version definitions: $(echo $versions)"

dynamic=$(readelf -d -W "$module")
if grep -q '(SONAME)' <<<"$dynamic"; then fail "has a soname"; fi
paths=$(sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\1 \2/p' <<<"$dynamic")
[ -z "$paths" ] || fail "has a run path: $(echo $paths)"
got_needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | sort -u)
[ "$got_needed" = "$(sorted "${needed[@]}")" ] || fail "NEEDED $(echo $got_needed), want $(echo "${needed[@]}")"

undefined=$(readelf --dyn-syms -W "$module" | awk '$1 ~ /^[0-9]+:$/ && $7 == "UND" && NF >= 8 {sub(/@.*/, "", $8); print $8}' | sort -u)
for s in $undefined; do
  printf '%s\n' "${allowed[@]}" | grep -qxF "$s" || fail "undefined symbol $s"
done

[ $status -eq 0 ] && echo "ok $name"
exit $status
