#!/bin/bash
# Processor share of runs bounded by --threads: the median wall time, user + sys
# time and CPU share (GNU time's %P) of REPEAT runs per thread count, on the E. coli
# pair (DH1 against MG1655), and a check that every count writes the same output.
#   bench/threads.sh [TREVO] [COUNTS] [REPEAT]    (defaults: build/trevo, "1 4", 3)
# Run it under the processors it may use (taskset -c ...): the default count is
# the size of that set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trevo=${1:-$here/../build/trevo}
counts=${2:-"1 4"}
repeat=${3:-3}
data=${DATA:-$here/../../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
zcat "$data/DH1.fasta.gz" > "$work/DH1.fa"
zcat "$data/MG1655-K12.fasta.gz" > "$work/MG1655.fa"
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 1; }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf '| --threads | wall (s) | CPU = user + sys (s) | CPU share |\n|---|---|---|---|\n'
for n in $counts default; do
    args=(--threads "$n")
    [ "$n" = default ] && args=()
    : > "$work/times"
    for _ in $(seq "$repeat"); do
        /usr/bin/time -f '%e %U %S %P' -o "$work/t" "$trevo" "$work/DH1.fa" "$work/MG1655.fa" -d 2 "${args[@]}" \
            > "$work/out.$n" 2> /dev/null
        cat "$work/t" >> "$work/times"
    done
    wall=$(awk '{print $1}' "$work/times" | median)
    cpu=$(awk '{print $2 + $3}' "$work/times" | median)
    share=$(awk '{sub("%", "", $4); print $4}' "$work/times" | median)
    printf '| %s | %.1f | %.1f | %s %% |\n' "$n" "$wall" "$cpu" "$share"
    if [ -f "$work/out.first" ]; then
        cmp -s "$work/out.first" "$work/out.$n" || { echo "OUTPUT DIFFERS with --threads $n" >&2; exit 1; }
    else
        cp "$work/out.$n" "$work/out.first"
    fi
done
