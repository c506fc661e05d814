#!/usr/bin/env bash
# Checks what a built macOS module shows the dynamic loader and what it
# reports to the host:
#   check_bundle.sh BUNDLE CPU MIN_OS RELEASE VERSION [INSTALL_NAME SYMBOL...]...
# It must be a single bundle for CPU (x86_64 or arm64) with a two-level
# namespace for MIN_OS and later; export exactly _mexFunction and
# _mexfilerequiredapiversion; load exactly the libraries INSTALL_NAME..., with
# no run paths, weak or re-exported libraries; leave undefined only the
# SYMBOLs listed after the library each binds to; and its
# mexfilerequiredapiversion must store RELEASE and VERSION through its two
# arguments. An arm64 bundle must also have its segments on 16 KiB pages and
# carry a code signature whose page hashes match the file, as Apple silicon
# loads nothing else; a signature on an x86-64 bundle must match too.
# llvm-objdump and llvm-nm are taken from OBJDUMP and NM, if set.
set -u
here=$(dirname "$0")
objdump=${OBJDUMP:-llvm-objdump}
nm=${NM:-llvm-nm}
[ $# -ge 5 ] || { echo "usage: $0 BUNDLE CPU MIN_OS RELEASE VERSION [INSTALL_NAME SYMBOL...]..."; exit 2; }
bundle=$1 cpu=$2 min_os=$3 release=$4 version=$5
shift 5
case $cpu in
  x86_64) want_cpu=X86_64 ;;
  arm64) want_cpu=ARM64 ;;
  *) echo "usage: CPU is x86_64 or arm64, not $cpu"; exit 2 ;;
esac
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

# Mach header: one of them (no universal file), 64-bit, the CPU in its plain
# form (not arm64e, whose pointer signing a host process need not share), a
# bundle.
header=$(grep -E '^ *MH_(CIGAM|MAGIC)' <<<"$headers")
[ "$(grep -c . <<<"$header")" -eq 1 ] || fail "$(grep -c . <<<"$header") Mach headers"
read -r magic cputype cpusubtype _ filetype _ _ flags <<<"$header"
[ "$magic" = MH_MAGIC_64 ] || fail "magic $magic, want MH_MAGIC_64"
[ "$cputype" = "$want_cpu" ] || fail "CPU $cputype, want $want_cpu"
[ "$cpusubtype" = ALL ] || fail "CPU subtype $cpusubtype, want ALL"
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

# Segments: on arm64, pages are 16 KiB, and a segment that starts inside one
# is not mapped.
if [ "$cpu" = arm64 ]; then
  misaligned=$(awk '$1 == "cmd" {cmd = $2} cmd == "LC_SEGMENT_64" && $1 == "segname" {seg = $2}
                    cmd == "LC_SEGMENT_64" && ($1 == "vmaddr" || $1 == "fileoff") {print seg, $1, $2}' <<<"$headers" |
    while read -r seg field value; do
      (( value % 16384 == 0 )) || echo "$seg $field $value"
    done)
  [ -z "$misaligned" ] || fail "segments not on 16 KiB pages: $(oneline "$misaligned")"
fi

# Code signature: required on arm64. Checked the way the kernel checks it:
# the code directory's SHA-256 hash of every page of the file before the
# signature must match the page.
signature=$(awk '$1 == "cmd" {cmd = $2} cmd == "LC_CODE_SIGNATURE" && ($1 == "dataoff" || $1 == "datasize") {printf "%s ", $2}' <<<"$headers")
if [ -z "$signature" ]; then
  [ "$cpu" != arm64 ] || fail "no code signature"
else
  read -r sig_offset _ <<<"$signature"
  be32() { echo $((16#$(od -An -tx1 -j "$1" -N4 "$bundle" | tr -d ' \n'))); }
  byte() { echo $((16#$(od -An -tx1 -j "$1" -N1 "$bundle" | tr -d ' \n'))); }
  directory=""
  if [ "$(be32 "$sig_offset")" -eq $((0xfade0cc0)) ]; then
    for ((i = 0; i < $(be32 $((sig_offset + 8))); i++)); do
      if [ "$(be32 $((sig_offset + 12 + 8 * i)))" -eq 0 ]; then
        directory=$((sig_offset + $(be32 $((sig_offset + 16 + 8 * i)))))
      fi
    done
  fi
  if [ -z "$directory" ] || [ "$(be32 "$directory")" -ne $((0xfade0c02)) ]; then
    fail "code signature without a code directory"
  else
    hash_offset=$(be32 $((directory + 16))) slots=$(be32 $((directory + 28)))
    limit=$(be32 $((directory + 32))) hash_size=$(byte $((directory + 36)))
    hash_type=$(byte $((directory + 37))) page=$((1 << $(byte $((directory + 39)))))
    if [ "$hash_type" != 2 ] || [ "$hash_size" != 32 ]; then
      fail "code directory hash type $hash_type of $hash_size bytes, want SHA-256 (2, 32)"
    elif [ "$limit" -ne "$sig_offset" ] || [ "$slots" -ne $(((limit + page - 1) / page)) ]; then
      fail "code directory covers $slots pages to $limit, want the file up to the signature at $sig_offset"
    else
      for ((i = 0; i < slots; i++)); do
        length=$((limit - i * page < page ? limit - i * page : page))
        stored=$(od -An -tx1 -v -j $((directory + hash_offset + 32 * i)) -N32 "$bundle" | tr -d ' \n')
        actual=$(tail -c +$((i * page + 1)) "$bundle" | head -c "$length" | sha256sum | cut -d' ' -f1)
        [ "$stored" = "$actual" ] || { fail "code signature does not match page $i"; break; }
      done
    fi
  fi
fi

# What mexfilerequiredapiversion stores: the bundle's own code, constants
# stored through the first (release) and second (version) argument.
stores=$("$objdump" -d --print-imm-hex --no-show-raw-insn --disassemble-symbols=_mexfilerequiredapiversion "$bundle" |
  awk -f "$here/api_stores.awk" | sort)
want_stores=$(printf '0x%x arg1\n0x%x arg2\n' "$((release))" "$((version))" | sort)
[ "$stores" = "$want_stores" ] ||
  fail "mexfilerequiredapiversion stores '$(oneline "$stores")', want '$(oneline "$want_stores")'"

[ $status -eq 0 ] && echo "ok $name"
exit $status
