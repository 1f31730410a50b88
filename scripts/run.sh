#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on its embedded
# default: a local demo database in the data folder, no server process.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
AQ_BUILD_TESTS_ARG=()
"$root/scripts/build.sh"
build=${AQ_BUILD_DIR:-$root/build}
exec "$build/MainFrm/aquabill" "$@"
