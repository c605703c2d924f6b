#!/usr/bin/env bash
# The 100 Mb row of the eukaryote-like benchmark, as measured for bench/RESULTS.md
# and docs/memory.md (a benchmark, not a test; about 40 min on 15 shared processors):
#   - trevo -l on the soft-masked 100 Mb pair, 8 threads, under ulimit -v 9 GB
#   - the same in 8 parts (--part I/8), 4 side by side with --threads 2, each under
#     ulimit -v 3 GB, then --merge, its output checked against the whole run's
#   - LAST with its defaults (lastdb -P8, lastal -P8), the peer that finishes at this
#     size (the recommended -uMAM8 -c / -m50 run took 14 min at 20 Mb and would take
#     hours here)
#   - bench/genome/growth.sh: the memory against the query sequence, the second file
#     and the threads; then bench/genome/last_slice.sh: the recommended LAST run on a
#     2.5 Mb slice of the query, from which its whole run is projected
# The three runs start side by side (the whole run is the longest); growth.sh runs
# at a lower priority.  Then the report (bench/genome/run.sh report).
# Environment: as bench/genome/run.sh (TREVO, DATA, FORCE, KEEP_OUTPUTS).
set -uo pipefail
cd "$(dirname "$0")/../.."
export SIZES=100 THREADS=8 KEEP_OUTPUTS=${KEEP_OUTPUTS:-1}
CONFIGS=trevo-l MEM_GB=9 TIMEOUT_MIN=85 bench/genome/run.sh run > /dev/null &
whole=$!
CONFIGS=trevo-l-parts PARTS=8 PART_JOBS=4 MEM_GB=12 TIMEOUT_MIN=60 bench/genome/run.sh run > /dev/null &
parts=$!
CONFIGS=last MEM_GB=8 TIMEOUT_MIN=55 bench/genome/run.sh run > /dev/null &
last=$!
nice -n 10 bench/genome/growth.sh all
wait $whole $parts $last
bench/genome/last_slice.sh
bench/genome/run.sh report
