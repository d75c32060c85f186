#!/usr/bin/env bash
# Checks an installable folder against its manifest: every listed file is
# there and nothing else is; each shipped program or library is the shipped
# build of its target, stripped: no debug section, no path of the build
# machine, its debug information in the symbols folder under the name (and
# checksum) it carries, and an address of a named function read back from it
# to that function and its source line; Windows binaries import only
# libraries of the folder or of the system; the zip, when given, holds the
# folder.
#   check_dist.sh --dir D --manifest M --symbols S [--binutils PREFIX] [--build-path P]...
#                 [--same FILE TARGET_FILE]... [--resolve FILE FUNCTION SOURCE]...
#                 [--system S] [--zip Z] [--absent FILE TEXT]... [--no-export FILE NAME]...
set -uo pipefail
dir= manifest= symbols= binutils= system= zip=
same=() absent=() noexport=() paths=() resolve=()
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --manifest) manifest=$2; shift 2 ;;
    --symbols) symbols=$2; shift 2 ;;
    --binutils) binutils=$2; shift 2 ;;
    --build-path) paths+=("$2"); shift 2 ;;
    --system) system=$2; shift 2 ;;
    --zip) zip=$2; shift 2 ;;
    --same) same+=("$2" "$3"); shift 3 ;;
    --resolve) resolve+=("$2" "$3" "$4"); shift 4 ;;
    --absent) absent+=("$2" "$3"); shift 3 ;;
    --no-export) noexport+=("$2" "$3"); shift 3 ;;
    *) echo "check_dist: unknown argument $1" >&2; exit 2 ;;
  esac
done
objdump=${binutils}objdump objcopy=${binutils}objcopy nm=${binutils}nm addr2line=${binutils}addr2line
[ -d "$dir" ] || { echo "check_dist: no folder $dir"; exit 1; }
rc=0
fail() { echo "check_dist: $*"; rc=1; }

expected=$(grep -vE '^\s*(#|$)' "$manifest" | sort)
actual=$(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
while read -r f; do [ -n "$f" ] && fail "missing: $f"; done < <(comm -23 <(echo "$expected") <(echo "$actual"))
while read -r f; do [ -n "$f" ] && fail "not shipped, yet present: $f"; done < <(comm -13 <(echo "$expected") <(echo "$actual"))

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check_dist_XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
# The file and the target, both stripped and without the debug link, agree
# (a PE file written by objcopy carries the time of writing, here fixed).
for ((i = 0; i < ${#same[@]}; i += 2)); do
  file=$dir/${same[i]} name=$(basename "${same[i]}")
  SOURCE_DATE_EPOCH=0 "$objcopy" --strip-all --remove-section=.gnu_debuglink "${same[i+1]}" "$scratch/target" &&
    SOURCE_DATE_EPOCH=0 "$objcopy" --remove-section=.gnu_debuglink "$file" "$scratch/shipped" &&
    cmp -s "$scratch/target" "$scratch/shipped" || fail "${same[i]} is not the shipped build ${same[i+1]}"
  # The debug link: the symbols file's name, then (aligned) its CRC-32.
  rm -f "$scratch/link"
  if "$objcopy" --dump-section .gnu_debuglink="$scratch/link" "$file" "$scratch/dumped" 2>/dev/null &&
    [ -s "$scratch/link" ]; then
    link=$(python3 -c '
import sys, zlib
data = open(sys.argv[1], "rb").read()
name = data[:data.index(b"\0")].decode()
crc = int.from_bytes(data[-4:], "little")
debug = open(sys.argv[2] + "/" + name, "rb").read() if name == sys.argv[3] + ".debug" else b""
print("ok" if debug and zlib.crc32(debug) == crc else "names " + name + ", crc %08x" % crc)
' "$scratch/link" "$symbols" "$name" 2>&1)
    [ "$link" = ok ] || fail "${same[i]}: its debug link does not match $symbols/$name.debug ($link)"
  else
    fail "${same[i]} has no debug link"
  fi
done
# No program or library of the folder (ELF or PE) carries debug sections or
# a path of the build machine.
while read -r bin; do
  sections=$("$objdump" -h "$dir/$bin" | awk '{ print $2 }' | grep -E '^\.z?debug' | tr '\n' ' ')
  [ -z "$sections" ] || fail "$bin carries debug sections: $sections"
  for p in "${paths[@]+"${paths[@]}"}"; do
    grep -qaF -- "$p" "$dir/$bin" && fail "$bin holds the build path $p"
  done
done < <(cd "$dir" && find . -type f -exec sh -c 'head -c 4 "$1" | grep -qaE "^(MZ|.ELF)"' _ {} \; -print | sed 's|^\./||')
# An address of the function, read back from the symbols file, names the
# function and its source file (relative to the source tree) and line.
for ((i = 0; i < ${#resolve[@]}; i += 3)); do
  debug=$symbols/${resolve[i]}.debug function=${resolve[i+1]} source=${resolve[i+2]}
  address=$("$nm" "$debug" | awk -v f="$function" '$3 == f && ($2 == "T" || $2 == "t") { print $1; exit }')
  if [ -z "$address" ]; then fail "$debug: no function $function"; continue; fi
  read_back=$("$addr2line" -f -e "$debug" "0x$address" | tr '\n' ' ')
  [[ $read_back =~ ^$function\ (\./)?$source:[0-9]+ ]] ||
    fail "$debug: 0x$address reads as \"$read_back\", not $function in $source"
done
for ((i = 0; i < ${#absent[@]}; i += 2)); do
  grep -qa -- "${absent[i+1]}" "$dir/${absent[i]}" && fail "${absent[i]} holds test-only ${absent[i+1]}"
done
for ((i = 0; i < ${#noexport[@]}; i += 2)); do
  table=$("$objdump" -p "$dir/${noexport[i]}")
  grep -qF -- "${noexport[i+1]}" <<<"$table" && fail "${noexport[i]} exports test-only ${noexport[i+1]}"
done

# Every library a Windows binary imports is in the folder or the system's.
if [ -n "$system" ]; then
  system_dlls=$(ls "$system" | tr '[:upper:]' '[:lower:]')
  while read -r bin; do
    while read -r dll; do
      [ -f "$dir/$(dirname "$bin")/$dll" ] && continue
      grep -qxF -- "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" <<<"$system_dlls" && continue
      fail "$bin imports $dll, found neither in the folder nor in the system"
    done < <("$objdump" -p "$dir/$bin" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
  done < <(cd "$dir" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||')
fi

if [ -n "$zip" ]; then
  base=$(basename "$dir")
  inzip=$(python3 -c 'import sys, zipfile; [print(n) for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")]' "$zip" |
          sed "s|^$base/||" | LC_ALL=C sort) || fail "cannot read $zip"
  [ "$inzip" = "$actual" ] || fail "$zip does not hold the folder: $(diff <(echo "$actual") <(echo "$inzip") | head -5 | tr '\n' ' ')"
fi
[ $rc = 0 ] && echo "check_dist: $dir holds what it ships ($(wc -l <<<"$actual") files)"
exit $rc
