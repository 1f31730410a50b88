#!/usr/bin/env bash
# Renders the splash, the login dialog with its connection settings open and
# the main window after a login under Xvfb into docs/screenshots/
# (splash.png, login.png, main-window.png), from a real start: a fresh
# data folder prepared by scripts/run.sh (demo database, Aquabill.ini on the
# embedded connection, navigation page), then the program's start-up and
# login as admin on it. Any message box on the way fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export AQ_BUILD_DIR=${AQ_BUILD_DIR:-$root/build}
build=$AQ_BUILD_DIR
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# The folder is thrown away afterwards: a random password unless one is given.
export AQ_ADMIN_PASSWORD=${AQ_ADMIN_PASSWORD:-$(head -c 12 /dev/urandom | base64)}
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build.sh"
fi
cmake --build "$build" --target aquabill-server aquabill mainfrm_screenshots
AQ_DATA_DIR="$data" AQ_PREPARE_ONLY=1 AQ_SKIP_BUILD=1 "$root/scripts/run.sh" >/dev/null
mkdir -p "$root/docs/screenshots"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/MainFrm/mainfrm_screenshots" "$root/docs/screenshots" --app-path "$data"
