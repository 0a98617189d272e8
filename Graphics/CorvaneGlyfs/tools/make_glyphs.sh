#!/bin/sh
# Redraws the tool-button pictures into Graphics/CorvaneGlyfs (bitmaps/ and CorvaneGlyfs.qrc).
# Needs Qt's development files; the build itself uses the committed output only.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -fPIC -o "$work/make_glyphs" "$here/make_glyphs.cpp" $(pkg-config --cflags --libs Qt6Gui)
rm -rf "$here/../bitmaps"
QT_QPA_PLATFORM=offscreen "$work/make_glyphs" "$here/.."
echo "pictures written to $(cd "$here/.." && pwd)"
