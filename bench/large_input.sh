#!/usr/bin/env bash
# One large-input run end to end (a benchmark, not a test): a 200 Mb random
# sequence against the 5 Mb E. coli DH1 genome, in both roles, printing wall
# time and peak resident memory of each run.
#   usage: bench/large_input.sh [data-dir] [megabases]
# TREVO=path/to/trevo selects the binary (default build/trevo, built if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
DATA=${1:-../shared/data}
MB=${2:-200}
TREVO=${TREVO:-build/trevo}
[ -x "$TREVO" ] || make -s build >/dev/null
WORK=$(mktemp -d /tmp/trevo-large-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

zcat "$DATA/DH1.fasta.gz" > "$WORK/ecoli.fa"
# uniform random bases, 60 per line: every byte value maps to one of A, C, G, T
acgt=$(printf 'ACGT%.0s' $(seq 64))
{
    echo ">random_${MB}Mb"
    head -c $((MB * 1000000)) /dev/urandom | tr '\000-\377' "$acgt" | fold -w 60
} > "$WORK/random.fa"
ls -l "$WORK"/*.fa | awk '{printf "  %-40s %12d bytes\n", $NF, $5}'

run() {
    local label=$1; shift
    /usr/bin/time -v "$TREVO" -d 2 "$@" >"$WORK/out" 2>"$WORK/err" || { echo "$label: failed"; tail -5 "$WORK/err"; return 1; }
    local wall rss
    wall=$(grep "Elapsed (wall clock)" "$WORK/err" | awk '{print $NF}')
    rss=$(grep "Maximum resident set size" "$WORK/err" | awk '{print $NF}')
    printf '%-44s wall %10s   peak RSS %8.1f MB   %d alignments\n' "$label" "$wall" "$(echo "$rss/1024" | bc -l)" \
        "$(grep -vc '^#' "$WORK/out" || true)"
}

run "random ${MB} Mb (query) vs E. coli" "$WORK/random.fa" "$WORK/ecoli.fa"
run "E. coli (query) vs random ${MB} Mb" "$WORK/ecoli.fa" "$WORK/random.fa"
