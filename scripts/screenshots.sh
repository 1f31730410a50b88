#!/usr/bin/env bash
# Renders the login dialog and the main window after a login under Xvfb into
# docs/screenshots/ (login.png, main-window.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AQ_BUILD_DIR:-$root/build}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build.sh"
fi
cmake --build "$build" --target mainfrm_screenshots
mkdir -p "$root/docs/screenshots"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/MainFrm/mainfrm_screenshots" "$root/docs/screenshots"
