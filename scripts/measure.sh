#!/usr/bin/env bash
# Measures what CI pays for the tree: a cold build (fresh build folder, no
# compiler cache) and a full test run, both on ${AQ_JOBS:-2} cores, and
# prints the figures. The build folder is thrown away afterwards unless
# AQ_MEASURE_KEEP=1.
#
#   AQ_JOBS          jobs for the build and for ctest (default 2, as CI)
#   AQ_MEASURE_DIR   the build folder (default: a new temporary folder)
#   AQ_PG_PORT       port of the PostgreSQL cluster started for the tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${AQ_JOBS:-2}
build=${AQ_MEASURE_DIR:-$(mktemp -d /tmp/aquabill-measure.XXXXXX)}
rm -rf "$build"
mkdir -p "$build"
pgdir=$(mktemp -d /tmp/aquabill-measure-pg.XXXXXX)
chmod 755 "$pgdir"
cleanup() {
  "$root/scripts/pg.sh" stop "$pgdir" || true
  rm -rf "$pgdir"
  [ -n "${AQ_MEASURE_KEEP:-}" ] || rm -rf "$build"
}
trap cleanup EXIT

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
mmss() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

log="$build/measure.log"
t0=$(now)
CCACHE_DISABLE=1 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1
t1=$(now)
CCACHE_DISABLE=1 cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1 || {
  tail -n 40 "$log" >&2
  exit 1
}
t2=$(now)
objects=$(find "$build" -name '*.o' | wc -l)
tests=$(cd "$build" && ctest -N | sed -n 's/^Total Tests: //p')

AQ_TEST_PG=$(AQ_PG_PORT=${AQ_PG_PORT:-55432} "$root/scripts/pg.sh" start "$pgdir")
export AQ_TEST_PG
mkdir -p "$build/testtmp"
t3=$(now)
set +e
(cd "$build" && ctest --parallel "$jobs" >"$build/ctest.log" 2>&1)
rc=$?
set -e
t4=$(now)
failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed.*/\1/p' "$build/ctest.log")

configure=$(secs "$t0" "$t1")
compile=$(secs "$t1" "$t2")
testrun=$(secs "$t3" "$t4")
echo "aquabill build and test figures ($(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), $jobs jobs, $(nproc) cores present)"
echo "  configure        $(mmss "$configure")"
echo "  cold build       $(mmss "$compile")   ($objects objects, compiler cache off)"
echo "  test run         $(mmss "$testrun")   ($tests tests, ${failed:-?} failed)"
echo "  total            $(mmss $((configure + compile + testrun)))"
[ "$rc" -eq 0 ] || { grep -E 'Failed|Timeout|Not Run' "$build/ctest.log" >&2 || true; exit "$rc"; }
