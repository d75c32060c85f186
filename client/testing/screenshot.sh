#!/usr/bin/env bash
# Screenshot of a dialog on the test display (by default the sample dialog of
# the resource library):
#   screenshot.sh <wine-run.sh> <program> <out-dir> [<name> [<colour>...]]
# The program takes <most milliseconds> <done file> and prints "shown <left>
# <top> <width> <height>" (windowshow.h). Writes <out-dir>/<name>_root.png
# (the whole display) and <out-dir>/<name>.png (the dialog; name defaults to
# sample_dialog), and fails when the dialog area is blank or lacks one of the
# colours given as RRGGBB. Needs DISPLAY (scripts/test.sh sets it) and
# ImageMagick.
set -euo pipefail
run=$1 exe=$2 out=$3 name=${4:-sample_dialog}
shift $(( $# < 4 ? $# : 4 ))
mkdir -p "$out"
log=$out/${name}_show.log
done_file=$out/${name}.done
: >"$log"
rm -f "$done_file"
# The program ends once the done file exists (Wine sees / as drive Z:).
"$run" "$exe" 30000 "Z:$done_file" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
  grep -q '^shown' "$log" && break
  kill -0 $pid 2>/dev/null || { rc=0; wait $pid || rc=$?; echo "screenshot: the dialog program ended early (exit $rc):"; cat "$log"; exit 1; }
  sleep 0.05
done
read -r _ x y w h < <(grep '^shown' "$log" | tr -d '\r') || { echo "screenshot: dialog not shown"; cat "$log"; exit 1; }
sleep 0.5
import -window root "$out/${name}_root.png"
convert "$out/${name}_root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/${name}.png"
touch "$done_file"
wait $pid
trap - EXIT
# A painted dialog has many colours (text, frames, icons); a blank area has one or two.
colours=$(convert "$out/${name}.png" -format '%k' info:)
echo "screenshot: $out/${name}.png (${w}x${h} at $x,$y, $colours colours)"
[ "$colours" -ge 8 ] || { echo "screenshot: the dialog area looks blank"; exit 1; }
missing=0
if [ $# -gt 0 ]; then
  present=$(convert "$out/$name.png" -unique-colors txt:- | grep -o '#[0-9A-F]\{6\}')
  for c in "$@"; do
    grep -qi "#$c" <<<"$present" || { echo "screenshot: colour #$c not found"; missing=1; }
  done
fi
exit $missing
