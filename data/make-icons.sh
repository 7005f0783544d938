#!/usr/bin/env bash
# Makes the PNG sizes of the icon from desktop/telvoran.svg once (Debian's librsvg2-bin). The
# results are committed; run again only when the drawing changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)/desktop
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$here/icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$here/telvoran.svg" -o "$here/icons/${size}x${size}/telvoran.png"
done
