#!/usr/bin/env bash
# The -O limit met by query sequences searched side by side: a small simulated
# pair (bench/genome/simulate_genome.py, unmasked repeats) whose chromosomes each
# raise the threshold with a small -O, searched on all threads and on one. Prints
# wall, CPU (user + sys) and peak RSS of each run, how many query sequences the
# run on all threads searched a second time (the test-only count
# TREVO_COUNT_SEARCHED_AGAIN) and whether the two outputs are identical.
#
#   bench/genome/o_limit.sh
#
# Environment (defaults in brackets): TREVO [build/trevo], SIZE_MB [2],
# CHROMOSOMES [6], SEED [3], OLIMITS [2000 20000], DATA [a scratch directory].
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trevo=${TREVO:-$here/../../build/trevo}
data=${DATA:-$(mktemp -d)}
size=${SIZE_MB:-2}
chromosomes=${CHROMOSOMES:-6}
seed=${SEED:-3}
prefix=$data/olimit_${size}mb_s$seed
[ -s "${prefix}_a.fa" ] || python3 "$here/simulate_genome.py" --size-mb "$size" --chromosomes "$chromosomes" \
    --seed "$seed" "$prefix" > /dev/null
exec 3>&1  # the figures, whatever the timed command's output is redirected to
timed() {  # label, then the command; prints the label and wall / CPU / peak
    local label=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$data/time" "$@"
    read -r wall user sys peak < "$data/time"
    printf "%-22s wall %7.2f s  CPU %7.2f s  peak %6.0f MB\n" "$label" "$wall" \
        "$(echo "$user + $sys" | bc)" "$(echo "$peak / 1024" | bc)" >&3
}
echo "pair: ${size} Mb, $chromosomes chromosomes, seed $seed; load $(cut -d' ' -f1 /proc/loadavg)"
for o in ${OLIMITS:-2000 20000}; do
    timed "-O $o, --threads 1" "$trevo" "${prefix}_a.fa" "${prefix}_b.fa" -O "$o" --threads 1 \
        > "$data/one.txt" 2> "$data/one.err"
    TREVO_COUNT_SEARCHED_AGAIN=1 timed "-O $o, all threads" "$trevo" "${prefix}_a.fa" "${prefix}_b.fa" -O "$o" \
        > "$data/all.txt" 2> "$data/all.err"
    raises=$(grep -c "threshold is now" "$data/one.err" || true)
    again=$(grep -o "searched again: [0-9]*" "$data/all.err" | grep -o "[0-9]*$" || echo "?")
    same=$(cmp -s "$data/one.txt" "$data/all.txt" && echo identical || echo DIFFERENT)
    echo "  $raises raises in turn; query sequences searched again: $again; outputs $same"
done
