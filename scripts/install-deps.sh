#!/usr/bin/env bash
# Installs every Debian package Mirovane needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # the command line parser of mirovane-batch
  libcli11-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libtiff-tools
  # the fuzz harnesses (libFuzzer with ASan/UBSan)
  clang-14 libclang-rt-14-dev
  # codecs, metadata and colour management
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev
  libopenjp2-7-dev libexiv2-dev liblcms2-dev
  libwebp-dev libheif-dev
  # text drawing
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  # the contact sheet's PDF file
  libcairo2-dev
  # archives and the version check
  libzip-dev libcurl4-openssl-dev
  # the desktop program
  qt6-base-dev libgl-dev libglx-dev libegl-dev
  # a local HTTP server for the version check tests
  python3
  # archive and PDF checks of the zip and contact-sheet tests
  unzip poppler-utils
  # reference decoder for the WebP output tests; the manual page check
  webp man-db
  # the zsh completion check
  zsh
  # the Debian package check that scripts/test ends with (scripts/package-deb)
  lintian appstream dpkg-dev
  # a second reader of embedded colour profiles; running the tool as another user
  exiv2 util-linux
  # metadata fixtures written as other programs write them (XMP, EXIF, PNG eXIf)
  libimage-exiftool-perl
  # the corpus of real files (scripts/fetch-corpus): ImageMagick reads every
  # output back and, with exiftool and the other tools, writes the layouts no
  # package ships
  imagemagick libheif-examples libopenjp2-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
