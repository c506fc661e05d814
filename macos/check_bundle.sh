#!/usr/bin/env bash
# Checks what a built macOS module shows the dynamic loader and what it
# reports to the host:
#   check_bundle.sh BUNDLE MIN_OS RELEASE VERSION [INSTALL_NAME SYMBOL...]...
# It must be a single x86-64 bundle with a two-level namespace for MIN_OS and
# later; export exactly _mexFunction and _mexfilerequiredapiversion; load
# exactly the libraries INSTALL_NAME..., with no run paths, weak or
# re-exported libraries; leave undefined only the SYMBOLs listed after the
# library each binds to; and its mexfilerequiredapiversion must store RELEASE
# and VERSION through its two arguments.
# llvm-objdump and llvm-nm are taken from OBJDUMP and NM, if set.
set -u
objdump=${OBJDUMP:-llvm-objdump}
nm=${NM:-llvm-nm}
[ $# -ge 4 ] || { echo "usage: $0 BUNDLE MIN_OS RELEASE VERSION [INSTALL_NAME SYMBOL...]..."; exit 2; }
bundle=$1 min_os=$2 release=$3 version=$4
shift 4
name=$(basename "$bundle")
status=0
fail() { echo "FAIL $name: $*"; status=1; }
lines() { printf '%s\n' "$@" | sed '/^$/d' | sort; }
oneline() { printf '%s' "$1" | tr '\n' ' '; }

[ -f "$bundle" ] || { echo "FAIL: no such file $bundle"; exit 1; }

# The libraries, and for each the symbols the bundle may take from it, keyed
# by the short name the symbol table records (libSystem for
# /usr/lib/libSystem.B.dylib).
libraries=()
allowed=""
library=""
for arg in "$@"; do
  case $arg in
    @*|/*) library=$arg; libraries+=("$arg") ;;
    *) [ -n "$library" ] || { echo "usage: symbol $arg before any library"; exit 2; }
       short=$(basename "$library"); short=${short%%.*}
       allowed+="$short _$arg"$'\n' ;;
  esac
done

headers=$("$objdump" --macho --private-headers "$bundle" 2>&1) || { echo "FAIL $name: not readable as Mach-O: $headers"; exit 1; }

# Mach header: one of them (no universal file), 64-bit, x86-64, a bundle.
header=$(grep -E '^ *MH_(CIGAM|MAGIC)' <<<"$headers")
[ "$(grep -c . <<<"$header")" -eq 1 ] || fail "$(grep -c . <<<"$header") Mach headers"
read -r magic cputype _ _ filetype _ _ flags <<<"$header"
[ "$magic" = MH_MAGIC_64 ] || fail "magic $magic, want MH_MAGIC_64"
[ "$cputype" = X86_64 ] || fail "CPU $cputype, want X86_64"
[ "$filetype" = BUNDLE ] || fail "file type $filetype, want BUNDLE"
grep -qw TWOLEVEL <<<"$flags" || fail "flat namespace (flags: $flags)"

# Load commands: only what a bundle for this OS needs; libraries exactly as
# given.
commands=$(awk '$1 == "cmd" {print $2}' <<<"$headers")
for cmd in $commands; do
  case $cmd in
    LC_SEGMENT_64|LC_DYLD_INFO_ONLY|LC_SYMTAB|LC_DYSYMTAB|LC_UUID|LC_VERSION_MIN_MACOSX|LC_BUILD_VERSION|\
    LC_SOURCE_VERSION|LC_FUNCTION_STARTS|LC_DATA_IN_CODE|LC_CODE_SIGNATURE|LC_LOAD_DYLIB) ;;
    *) fail "unexpected load command $cmd" ;;
  esac
done
dylibs=$(awk '$1 == "cmd" {cmd = $2} cmd == "LC_LOAD_DYLIB" && $1 == "name" {print $2}' <<<"$headers" | sort)
[ "$dylibs" = "$(lines "${libraries[@]}")" ] || fail "loads $(oneline "$dylibs"), want ${libraries[*]}"

# Minimum OS, from whichever of the two version commands the linker wrote.
min=$(awk '$1 == "cmd" {cmd = $2}
           cmd == "LC_VERSION_MIN_MACOSX" && $1 == "version" {print "macos", $2}
           cmd == "LC_BUILD_VERSION" && $1 == "platform" {platform = $2}
           cmd == "LC_BUILD_VERSION" && $1 == "minos" {print (platform == "MACOS" || platform == "1" ? "macos" : platform), $2}' <<<"$headers")
[ "$min" = "macos $min_os" ] || fail "minimum OS '$(oneline "$min")', want 'macos $min_os'"

# Exports, as dyld finds them (the export trie) and as the symbol table
# lists them.
want_exports=$(lines _mexFunction _mexfilerequiredapiversion)
trie=$("$objdump" --macho --exports-trie "$bundle" | awk '$1 ~ /^0x/ {print $2}' | sort)
[ "$trie" = "$want_exports" ] || fail "exports $(oneline "$trie"), want $(oneline "$want_exports")"
defined=$("$nm" --extern-only --defined-only --just-symbol-name "$bundle" | sort)
[ "$defined" = "$want_exports" ] || fail "external symbols $(oneline "$defined"), want $(oneline "$want_exports")"

# Undefined symbols: each an ordinary reference bound to one named library
# that provides it.
reference='^ *[(]undefined[)] external ([^ ]+) [(]from ([^ )]+)[)]$'
while IFS= read -r line; do
  [ -n "$line" ] || continue
  if [[ $line =~ $reference ]]; then
    symbol=${BASH_REMATCH[1]} from=${BASH_REMATCH[2]}
    grep -qxF "$from $symbol" <<<"$allowed" || fail "undefined symbol $symbol from $from"
  else
    fail "undefined reference of an unexpected kind: $(oneline "$line")"
  fi
done <<<"$("$nm" -m --undefined-only "$bundle")"

# What mexfilerequiredapiversion stores: the bundle's own code, immediate
# stores through the first (release) and second (version) argument.
stores=$("$objdump" -d --print-imm-hex --no-show-raw-insn --disassemble-symbols=_mexfilerequiredapiversion "$bundle" |
  sed -n 's/.*movl[[:space:]]*\(\$0x[0-9a-f]*\), *\(([^)]*)\).*/\1 \2/p' | sort)
want_stores=$(printf '$0x%x (%%rdi)\n$0x%x (%%rsi)\n' "$((release))" "$((version))" | sort)
[ "$stores" = "$want_stores" ] ||
  fail "mexfilerequiredapiversion stores '$(oneline "$stores")', want '$(oneline "$want_stores")'"

[ $status -eq 0 ] && echo "ok $name"
exit $status
