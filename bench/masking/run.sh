#!/usr/bin/env bash
# --mask against -l on a soft-masked copy: makes a repeat-rich pair with
# make_pair.py (LENGTH letters per genome, default 20 Mb), then runs trevo -l on
# the soft-masked copy and trevo --mask on the plain one, and prints wall, CPU
# (user + sys), peak RSS, the conserved segments found and the ratios.
# About 3 minutes at 20 Mb on 4 threads. usage: bench/masking/run.sh [OUTDIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trevo=${TREVO:-$here/../../build/trevo}
out=${1:-/tmp/trevo-mask-bench}
length=${LENGTH:-20000000}
threads=${THREADS:-4}
mkdir -p "$out"
[ -f "$out/A.plain.fa" ] || python3 "$here/make_pair.py" "$out" --length "$length" --segments $((length / 10000)) --seed "${SEED:-1}"
run() {  # label, then trevo's arguments
    local label=$1
    shift
    (ulimit -v 8000000; /usr/bin/time -f "%e %U %S %M" -o "$out/$label.time" "$trevo" "$@" --threads "$threads" \
        --format paf -o "$out/$label.paf" 2>"$out/$label.err")
    read -r wall user sys rss <"$out/$label.time"
    read -r found total aligns outside < <(python3 "$here/found.py" "$out/segments.tsv" "$out/$label.paf")
    cpu=$(echo "$user + $sys" | bc)
    printf '%-12s wall %6.1f s  CPU %6.1f s  peak %5d MB  segments %d of %d  alignments %d (%d outside)\n' \
        "$label" "$wall" "$cpu" $((rss / 1024)) "$found" "$total" "$aligns" "$outside"
    eval "${label//-/_}_cpu=$cpu ${label//-/_}_found=$found"
}
run soft-l "$out/A.soft.fa" "$out/B.soft.fa" -l
run plain-mask "$out/A.plain.fa" "$out/B.plain.fa" --mask
echo "--mask / -l: CPU $(echo "scale=2; $plain_mask_cpu / $soft_l_cpu" | bc), segments found $(echo "scale=4; $plain_mask_found / $soft_l_found" | bc)"
