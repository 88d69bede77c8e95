#!/usr/bin/env bash
# Regenerates the demo pictures in samples/images, the watermark and the demo
# profile. Needs a built mirovane-batch (scripts/build.sh); the pictures are
# drawn by make_samples.py and the photographs turned into JPEG and TIFF by
# mirovane-batch itself.
set -euo pipefail
cd "$(dirname "$0")/.."
TOOL=${MIROVANE_BATCH:-build/src/cli/mirovane-batch}
DRAWN=$(mktemp -d)
trap 'rm -rf "$DRAWN"' EXIT

python3 samples/make_samples.py "$DRAWN"
rm -rf samples/images
mkdir -p samples/images
"$TOOL" -q -o samples/images -s imageformat=JPEG -s jpgquality=90 -s exifheader=false \
    "$DRAWN/harbour-dusk.png" "$DRAWN/meadow.png"
"$TOOL" -q -o samples/images -s imageformat=TIFF -s tiffcompression=LZW "$DRAWN/lighthouse.png"
cp "$DRAWN/rings.png" samples/images/
cp "$DRAWN/watermark.png" samples/watermark.png

# The demo profile: halve the size, caption each picture with its new name,
# put the watermark in a corner and number the files.
"$TOOL" --save-profile samples/demo-profile.xml \
    -s ResizingMethod="By Percentage" -s percentage=50 -s SamplingMethod=Lanczos3 \
    -s textcaption="[FilenameNoExt]" -s textalignment="Bottom Left" -s fontname="DejaVu Sans" \
    -s fontsize=16 -s fontcolor="#FFF0C0" -s enabletexttransparency=true -s textdropshadow=true \
    -s watermarkimage=samples/watermark.png -s watermarkalignment="Top Right" -s usealphachannel=true \
    -s watermarkwidth=60 -s watermarkheight=60 \
    -s imageformat=JPEG -s jpgquality=85 \
    -s filenamechangeruse=true -s prefix=mirovane_ -s NumberOfDigits=3 -s caseoption=Lowercase
