#!/bin/sh
# SPDX-License-Identifier: Zlib
# The generator draws exactly the committed images and icons, and the icons
# are PNG files a decoder accepts.
#   generator_check.sh MAKE_GFX SOURCE_GFX_DIR PYTHON
set -eu
make_gfx=$1 gfx=$2 python=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$make_gfx" "$out"
status=0
for f in ground.tga ground1.tga player_body.tga player_head.tga icons/kelvor-64.png icons/kelvor-128.png; do
  cmp -s "$out/$f" "$gfx/$f" || { echo "generator_check: $f differs from gfx/$f (regenerate_gfx rewrites them)" >&2; status=1; }
done
"$python" "$(dirname "$0")/png_check.py" 64x64 "$out/icons/kelvor-64.png" || status=1
"$python" "$(dirname "$0")/png_check.py" 128x128 "$out/icons/kelvor-128.png" || status=1
exit "$status"
