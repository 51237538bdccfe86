#!/usr/bin/env bash
# Remakes the two QR pictures the account and course screens load from the service's
# static host. They are checked in, so neither tool is needed to build; run this after
# changing a text. Needs qrencode and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

# text, size of the picture, output
picture() {
  local tmp
  tmp=$(mktemp --suffix=.png)
  qrencode -l M -s 4 -m 0 --foreground=7E4825 -t PNG -o "$tmp" "$1"
  convert "$tmp" -background white -gravity center -extent "$2" -strip -quality 92 "$3"
  rm -f "$tmp"
}

picture "Quillon English demo: 购买课程请联系你的老师 / to buy a course, ask your teacher" 220x220 \
  mp/images/qr_buy_course.jpg
picture "Quillon English demo: 约课请联系你的老师 / to book a lesson, ask your teacher" 190x190 \
  static/booking/qrcode.png
