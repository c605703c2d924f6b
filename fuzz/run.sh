#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60) from its committed seed
# corpus. New inputs go to BUILD/corpus/<target>, findings to BUILD/findings/;
# exits non-zero when a target found a crash, a leak or a timeout.
#   usage: fuzz/run.sh BUILD [target...]
set -uo pipefail
BUILD=${1:?build directory}
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(loader options pipeline part_reader calibration_cache)
SECONDS_EACH=${FUZZ_SECONDS:-60}
HERE=$(cd "$(dirname "$0")" && pwd)

# stacks with file and line in a finding's log (Debian keeps the symbolizer off the PATH)
if ! command -v llvm-symbolizer >/dev/null 2>&1; then
    for s in /usr/lib/llvm-*/bin/llvm-symbolizer; do [ -x "$s" ] && export ASAN_SYMBOLIZER_PATH="$s"; done
fi

failed=0
for t in "${TARGETS[@]}"; do
    work="$BUILD/corpus/$t"
    findings="$BUILD/findings"
    mkdir -p "$work" "$findings"
    # every target frees what it made (the pipeline through release_run), so
    # leaks are findings everywhere
    leaks=1
    echo "== fuzz_$t for ${SECONDS_EACH}s"
    "$BUILD/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=60 -rss_limit_mb=4096 -close_fd_mask=3 \
        -detect_leaks=$leaks -print_final_stats=1 -artifact_prefix="$findings/$t-" \
        "$work" "$HERE/corpus/$t" 2>"$BUILD/fuzz_$t.log"
    rc=$?
    grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|SUMMARY)" "$BUILD/fuzz_$t.log" || true
    echo "   corpus: $(ls "$work" | wc -l) inputs"
    if [ $rc -ne 0 ]; then
        echo "fuzz_$t: finding in $findings (log: $BUILD/fuzz_$t.log)" >&2
        failed=1
    fi
done
exit $failed
