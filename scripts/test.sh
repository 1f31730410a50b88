#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on both database
# backends (SQLite in files, PostgreSQL in a cluster of its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${AQ_BUILD_DIR:-$root/build}
pgdir=$(mktemp -d /tmp/aquabill-pg.XXXXXX)
chmod 755 "$pgdir"
trap '"$root/scripts/pg.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
AQ_TEST_PG=$("$root/scripts/pg.sh" start "$pgdir")
export AQ_TEST_PG
mkdir -p "$build/testtmp"
cd "$build"
ctest --output-on-failure --parallel "${AQ_JOBS:-$(nproc)}" "$@"
