#!/usr/bin/env bash
# Measures what CI pays for the tree: a cold build (fresh build folder, no
# compiler cache) and a full test run, both on ${AQ_JOBS:-2} cores, and
# prints the figures. The build folder is thrown away afterwards unless
# AQ_MEASURE_KEEP=1.
#
#   AQ_JOBS          jobs for the build and for ctest (default 2, as CI)
#   AQ_MEASURE_DIR   the build folder (default: a new temporary folder)
#   AQ_PG_PORT       port of the PostgreSQL cluster started for the tests
#   AQ_MEASURE_SLOWEST  how many of the slowest compile units to list (default 15)
#
# Besides the totals it prints where the build's time goes (from ninja's own
# log: the slowest units, and the compile time summed per folder) and the
# slowest tests. On a loaded machine everything only takes longer: the
# cluster gets minutes to start and the script waits for every step.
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

# A loaded machine starts the cluster slowly: pg_ctl waits this long.
export PGCTLTIMEOUT=${PGCTLTIMEOUT:-600}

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
# The report below cuts long lists short with head: a pipe closed early is
# not a failure (with pipefail the script would stop half-way through it).
set +o pipefail
# Where the build's time goes: ninja's log holds start and end (ms) of each output.
slowest=${AQ_MEASURE_SLOWEST:-15}
if [ -f "$build/.ninja_log" ]; then
  echo "  slowest compile units (s):"
  awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' "$build/.ninja_log" |
    sort -rn | head -n "$slowest" | sed 's|CMakeFiles/\([^/]*\)\.dir/Unity/|\1: |; s|CMakeFiles/[^/]*\.dir/||'
  awk -F'\t' 'NR > 1 { t = ($2 - $1) / 1000
      if ($4 ~ /\.o$/) c += t; else if ($4 ~ /\.gch$/) p += t
      else if ($4 !~ /autogen|\.a$|\.so/ && $4 ~ /\/[^\/.]+$/) { l += t; n++ } }
    END { printf "  summed: compile %.0fs, precompiled headers %.0fs, linking %d programs %.0fs\n", c, p, n, l }' \
    "$build/.ninja_log"
  echo "  compile time per folder (s, summed over units; the build ran $jobs at a time):"
  awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ {
      path = $4; sub(/CMakeFiles\/[^\/]*\.dir\//, "", path);
      n = split(path, part, "/"); folder = (n > 2 ? part[1] "/" part[2] : part[1]);
      t[folder] += ($2 - $1) / 1000; total += ($2 - $1) / 1000 }
    END { for (f in t) printf "%8.0f  %5.1f%%  %s\n", t[f], 100 * t[f] / total, f }' "$build/.ninja_log" |
    sort -rn | head -n 20
fi
echo "  slowest tests (s):"
grep -E '^ *[0-9]+/[0-9]+ Test' "$build/ctest.log" | sed -E 's/.* Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2  \1/' |
  sort -rn | head -n 10 | awk '{ printf "%8.1f  %s\n", $1, $2 }'
[ "$rc" -eq 0 ] || { grep -E 'Failed|Timeout|Not Run' "$build/ctest.log" >&2 || true; exit "$rc"; }
