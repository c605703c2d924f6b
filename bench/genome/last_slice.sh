#!/usr/bin/env bash
# LAST's recommended run for such genomes (lastdb -uMAM8 -c, lastal -m50) takes hours
# on the whole 100 Mb pair; this measures it on a slice of the query instead: the
# first SLICE_MB Mb of the longest first-genome chromosome (bench/genome/growth.sh
# cuts it) against the whole soft-masked second genome, beside trevo -l on the same
# slice, both on THREADS threads (a benchmark, not a test; about 10 min).  Each step
# is timed by GNU time under ulimit -v CAP_KB; one line per step goes to
# DATA/growth/last_slice.tsv: step  wall  user  sys  peak_kb  alignments
# Environment: TREVO [build/trevo], DATA [bench/genome/data], SLICE_MB [2.5],
# THREADS [8], CAP_KB [8000000].
set -uo pipefail
cd "$(dirname "$0")/../.."
TREVO=$(realpath "${TREVO:-build/trevo}")
DATA=$(cd "${DATA:-bench/genome/data}" && pwd)
SLICE_MB=${SLICE_MB:-2.5}
THREADS=${THREADS:-8}
CAP_KB=${CAP_KB:-8000000}
W=$DATA/growth
Q=$W/q$SLICE_MB.fa
B=$DATA/g100_seed1_b.soft.fa
[ -f "$Q" ] || PIECES=$SLICE_MB JOBS=1 bench/genome/growth.sh query >/dev/null
[ -f "$Q" ] || { echo "last_slice: no slice $Q" >&2; exit 1; }
D=$W/last-mam8
mkdir -p "$D"
TSV=$W/last_slice.tsv
[ -f "$TSV" ] || printf 'step\twall\tuser\tsys\tpeak_kb\talignments\n' > "$TSV"

step() {  # name output command...
  local name=$1 out=$2; shift 2
  ( ulimit -v "$CAP_KB"; /usr/bin/time -f "%e %U %S %M" -o "$D/$name.time" "$@" > "$out" 2> "$D/$name.err" ) ||
    { echo "last_slice: $name failed: $(tail -2 "$D/$name.err")" >&2; exit 1; }
  local n=0
  [ -s "$out" ] && n=$(grep -vc '^#' "$out")
  read -r wall user sys kb < "$D/$name.time"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$wall" "$user" "$sys" "$kb" "$n" >> "$TSV"
  echo "  $name: wall $wall s, CPU $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') s, peak $((kb / 1024)) MB, $n lines"
}

step "lastdb-uMAM8-c" /dev/null lastdb -P"$THREADS" -uMAM8 -c "$D/l" "$B"
step "lastal-m50-q$SLICE_MB" "$D/out" lastal -P"$THREADS" -m50 -f TAB "$D/l" "$Q"
step "trevo-l-q$SLICE_MB" "$D/trevo.out" "$TREVO" -l "$Q" "$B" -d 2 --threads "$THREADS"
rm -f "$D"/l.* "$D"/l?.* "$D/out" "$D/trevo.out"  # lastdb -uMAM8 writes la.* to lh.*
