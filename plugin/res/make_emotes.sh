#!/usr/bin/env bash
# Draws the plug-in's 50 face pictures, "1.jpg" to "50.jpg" (face i in the
# file numbered i + 1), into the folder given: round faces in ten colours,
# five expressions.
#   make_emotes.sh <folder>
set -euo pipefail
out=$1
mkdir -p "$out"
colours=(gold orange tomato hotpink orchid skyblue palegreen khaki salmon lightseagreen)
for n in $(seq 1 50); do
  i=$((n - 1))
  colour=${colours[$((i % 10))]}
  case $((i / 10)) in
    0) mouth="arc 7,11 17,19 20,160" ;;            # smile
    1) mouth="line 8,16 16,16" ;;                  # straight
    2) mouth="arc 7,15 17,21 200,340" ;;           # sad
    3) mouth="ellipse 12,16 3,3 0,360" ;;          # surprised
    4) mouth="arc 6,9 18,20 10,170" ;;             # laugh
  esac
  convert -size 24x24 xc:white -fill "$colour" -stroke black -strokewidth 1 -draw "circle 12,12 12,2" \
    -fill black -stroke none -draw "circle 8,10 8,8" -draw "circle 16,10 16,8" \
    -fill none -stroke black -strokewidth 1.5 -draw "$mouth" -quality 92 "$out/$n.jpg"
done
