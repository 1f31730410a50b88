#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its medians, spreads and
# ratios. A benchmark that fails is reported and the others still run; the
# script fails at the end when any did. Graphical ones run offscreen unless
# QT_QPA_PLATFORM names another platform; AQ_TEST_DB/AQ_TEST_PG choose the
# database backend as for the tests.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
AQ_TARGETS="${AQ_TARGETS:-benchmarks}" "$root/scripts/build.sh" || exit 1
build=${AQ_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
failed=()
while read -r b; do
  echo "== $(basename "$b")"
  if ! "$b"; then
    echo "!! $(basename "$b") failed"
    failed+=("$(basename "$b")")
  fi
done < <(find "$build/bench" -type f -executable -name '*_bench' | sort)
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
