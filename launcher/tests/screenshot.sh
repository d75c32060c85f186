#!/usr/bin/env bash
# Screenshots of the launcher folded and open on the test display:
#   screenshot.sh <wine-run.sh> <launcher_show.exe> <out-dir>
# Writes <out-dir>/launcher_folded.png and <out-dir>/launcher_open.png and
# fails when either looks blank. Needs DISPLAY (scripts/test.sh sets it) and
# ImageMagick.
set -euo pipefail
run=$1 exe=$2 out=$3
mkdir -p "$out"
log=$out/launcher_show.log
done_file=$out/launcher_show.done
: >"$log"
rm -f "$done_file".*
"$run" "$exe" "Z:$done_file" >"$log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

shoot() { # state, step
  local state=$1 step=$2 line
  for _ in $(seq 1 400); do
    grep -q "^$state " "$log" && break
    kill -0 $pid 2>/dev/null || { rc=0; wait $pid || rc=$?; echo "screenshot: the launcher ended early (exit $rc):"; cat "$log"; exit 1; }
    sleep 0.05
  done
  line=$(grep "^$state " "$log" | tr -d '\r') || { echo "screenshot: no $state launcher"; cat "$log"; exit 1; }
  read -r _ x y w h <<<"$line"
  # The picture once the launcher has finished painting: two shots in a row
  # that are the same but for a blinking caret (a loaded machine may still be
  # drawing the first).
  local previous=$out/launcher_$state.previous.png settled=0
  rm -f "$previous"
  for _ in $(seq 1 20); do
    sleep 0.3
    import -window root "$out/launcher_root.png"
    convert "$out/launcher_root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/launcher_$state.png"
    if [ -f "$previous" ] &&
       [ "$(compare -metric AE "$previous" "$out/launcher_$state.png" null: 2>&1 | cut -d' ' -f1)" -le 40 ] 2>/dev/null; then
      settled=1
      break
    fi
    cp "$out/launcher_$state.png" "$previous"
  done
  rm -f "$previous"
  touch "$done_file.$step"
  [ "$settled" = 1 ] || { echo "screenshot: the $state launcher kept changing"; exit 1; }
  # A painted launcher has many colours; a blank area has one or two.
  local colours
  colours=$(convert "$out/launcher_$state.png" -format '%k' info:)
  echo "screenshot: $out/launcher_$state.png (${w}x${h} at $x,$y, $colours colours)"
  [ "$colours" -ge 8 ] || { echo "screenshot: the $state launcher looks blank"; exit 1; }
  # The part below the buttons is painted too (the game panel when open).
  colours=$(convert "$out/launcher_$state.png" -gravity south -crop "100%x25%+0+0" +repage -format '%k' info:)
  [ "$colours" -ge 8 ] || { echo "screenshot: the bottom of the $state launcher is not painted"; exit 1; }
}
shoot folded 1
shoot open 2
wait $pid
trap - EXIT
grep -q '^exit 2' "$log" || { echo "screenshot: the launcher did not end by closing:"; cat "$log"; exit 1; }
