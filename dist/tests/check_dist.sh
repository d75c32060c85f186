#!/usr/bin/env bash
# Checks an installable folder against its manifest: every listed file is
# there and nothing else is; each shipped program or library is the shipped
# build of its target (not a test build or a stand-in); Windows binaries
# import only libraries of the folder or of the system; the zip, when given,
# holds the folder.
#   check_dist.sh --dir D --manifest M [--same FILE TARGET_FILE]... [--objdump O --system S]
#                 [--zip Z] [--absent FILE TEXT]... [--no-export FILE NAME]...
set -uo pipefail
dir= manifest= objdump= system= zip=
same=() absent=() noexport=()
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --manifest) manifest=$2; shift 2 ;;
    --objdump) objdump=$2; shift 2 ;;
    --system) system=$2; shift 2 ;;
    --zip) zip=$2; shift 2 ;;
    --same) same+=("$2" "$3"); shift 3 ;;
    --absent) absent+=("$2" "$3"); shift 3 ;;
    --no-export) noexport+=("$2" "$3"); shift 3 ;;
    *) echo "check_dist: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -d "$dir" ] || { echo "check_dist: no folder $dir"; exit 1; }
rc=0
fail() { echo "check_dist: $*"; rc=1; }

expected=$(grep -vE '^\s*(#|$)' "$manifest" | sort)
actual=$(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
while read -r f; do [ -n "$f" ] && fail "missing: $f"; done < <(comm -23 <(echo "$expected") <(echo "$actual"))
while read -r f; do [ -n "$f" ] && fail "not shipped, yet present: $f"; done < <(comm -13 <(echo "$expected") <(echo "$actual"))

for ((i = 0; i < ${#same[@]}; i += 2)); do
  cmp -s "$dir/${same[i]}" "${same[i+1]}" || fail "${same[i]} is not the shipped build ${same[i+1]}"
done
for ((i = 0; i < ${#absent[@]}; i += 2)); do
  grep -qa -- "${absent[i+1]}" "$dir/${absent[i]}" && fail "${absent[i]} holds test-only ${absent[i+1]}"
done
for ((i = 0; i < ${#noexport[@]}; i += 2)); do
  table=$("$objdump" -p "$dir/${noexport[i]}")
  grep -qF -- "${noexport[i+1]}" <<<"$table" && fail "${noexport[i]} exports test-only ${noexport[i+1]}"
done

# Every library a Windows binary imports is in the folder or the system's.
if [ -n "$objdump" ]; then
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
