#!/usr/bin/env bash
# Renders the bundle icons from packaging/icons/lomis-mark.svg.
# Needs: librsvg2-bin (rsvg-convert), icnsutils (png2icns), imagemagick (convert).
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
render() { rsvg-convert -w "$1" -h "$1" lomis-mark.svg -o "$2"; }
render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
for size in 16 48 256 512; do render "$size" "$tmp/$size.png"; done
png2icns icon.icns "$tmp/16.png" 32x32.png 128x128.png "$tmp/256.png" "$tmp/512.png" >/dev/null
convert "$tmp/16.png" 32x32.png "$tmp/48.png" "$tmp/256.png" icon.ico
