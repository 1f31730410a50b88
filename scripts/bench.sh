#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
AQ_TARGETS="${AQ_TARGETS:-benchmarks}" "$root/scripts/build.sh"
build=${AQ_BUILD_DIR:-$root/build}
find "$build/bench" -type f -executable -name '*_bench' | sort | while read -r b; do
  echo "== $(basename "$b")"
  "$b"
done
