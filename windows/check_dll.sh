#!/usr/bin/env bash
# Checks what a built Windows module shows the loader:
#   check_dll.sh DLL [LIBRARY.dll FUNCTION...]...
# It must be a PE32+ DLL for x86-64; run no code of its own when loaded (no
# entry point, no TLS callbacks); export exactly mexFunction and
# mexfilerequiredapiversion, by name; and import exactly the FUNCTIONs
# listed, each from the LIBRARY it follows, and nothing else: no other DLL,
# no delay-loaded one.
# llvm-readobj is taken from READOBJ, if set.
set -u
readobj=${READOBJ:-llvm-readobj}
[ $# -ge 1 ] || { echo "usage: $0 DLL [LIBRARY.dll FUNCTION...]..."; exit 2; }
dll=$1
shift
name=$(basename "$dll")
status=0
fail() { echo "FAIL $name: $*"; status=1; }
lines() { printf '%s\n' "$@" | sed '/^$/d' | sort; }
oneline() { printf '%s' "$1" | tr '\n' ' '; }

[ -f "$dll" ] || { echo "FAIL: no such file $dll"; exit 1; }

# The imports wanted, one library!function a line; library names in lower
# case, as Windows compares them.
want_imports=""
library=""
for arg in "$@"; do
  case $arg in
    *.dll|*.DLL) library=$(tr '[:upper:]' '[:lower:]' <<<"$arg") ;;
    *) [ -n "$library" ] || { echo "usage: function $arg before any library"; exit 2; }
       want_imports+="$library!$arg"$'\n' ;;
  esac
done
want_imports=$(sed '/^$/d' <<<"$want_imports" | sort)

report=$("$readobj" --file-headers --coff-exports --coff-imports "$dll" 2>&1) ||
  { echo "FAIL $name: not readable as COFF: $(oneline "$report")"; exit 1; }
field() { awk -v key="$1:" '$1 == key {print $2; exit}' <<<"$report"; }

# The headers: x86-64, a DLL, the 64-bit optional header.
[ "$(field Machine)" = IMAGE_FILE_MACHINE_AMD64 ] || fail "machine $(field Machine), want IMAGE_FILE_MACHINE_AMD64"
grep -qw IMAGE_FILE_DLL <<<"$report" || fail "not a DLL"
[ "$(field Magic)" = 0x20B ] || fail "optional header magic $(field Magic), want 0x20B (PE32+)"

# Nothing runs when the DLL is loaded.
[ "$(field AddressOfEntryPoint)" = 0x0 ] || fail "has an entry point at $(field AddressOfEntryPoint)"
[ "$(field TLSTableRVA)" = 0x0 ] || fail "has a TLS directory (callbacks run at load)"

# Exports, by name, and no more of them by ordinal only.
exports=$(awk '$1 == "Export" {e = 1; next} e && $1 == "Name:" {print $2} $1 == "}" {e = 0}' <<<"$report" | sort)
want_exports=$(lines mexFunction mexfilerequiredapiversion)
[ "$exports" = "$want_exports" ] || fail "exports '$(oneline "$exports")', want '$(oneline "$want_exports")'"
count=$(grep -c '^Export {' <<<"$report")
[ "$count" -eq 2 ] || fail "$count exports, want 2"

# Imports: every function with the library it comes from; delay-loaded
# libraries are imports too.
delayed=$(awk '$1 == "DelayImport" {d = 1; next} d && $1 == "Name:" {print $2; d = 0}' <<<"$report")
[ -z "$delayed" ] || fail "delay-loads $(oneline "$delayed")"
imports=$(awk '$1 == "Import" {i = 1; next}
               i && $1 == "Name:" {library = tolower($2)}
               i && $1 == "Symbol:" {print library "!" ($2 ~ /^[(]/ ? "ordinal" $2 : $2)}
               $1 == "}" {i = 0}' <<<"$report" | sort)
[ "$imports" = "$want_imports" ] || {
  extra=$(comm -23 <(printf '%s\n' "$imports") <(printf '%s\n' "$want_imports") | sed '/^$/d')
  missing=$(comm -13 <(printf '%s\n' "$imports") <(printf '%s\n' "$want_imports") | sed '/^$/d')
  [ -z "$extra" ] || fail "imports $(oneline "$extra")"
  [ -z "$missing" ] || fail "does not import $(oneline "$missing")"
}

[ $status -eq 0 ] && echo "ok $name"
exit $status
