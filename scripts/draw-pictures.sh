#!/usr/bin/env bash
# Draws the program's own pictures (MainFrm/Res/DrawPictures.cpp) into
# MainFrm/Res/pictures/. The PNG files are committed and compiled into the
# program, so this runs only when a picture is redrawn.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -O1 -fPIC -o "$tmp/draw" "$root/MainFrm/Res/DrawPictures.cpp" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/draw" "$root/MainFrm/Res/pictures"
