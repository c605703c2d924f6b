#!/usr/bin/env bash
# A split run measured (a benchmark, not a test): the many-queries case, a genome
# cut into 50 kb pieces against another, searched whole and in N parts run one
# after the other, each on one processor (TREVO_THREADS=1), then merged. Prints
# the processor time of the parts against the whole run's, the merge's wall time
# against the whole run's, the memory of each part and the size of the part
# files per alignment, and checks that the merge wrote the whole run's output.
#   usage: bench/scale_out.sh [data-dir] [parts] [options...]   (default: ../shared/data 4 -d 2)
# TREVO=path/to/trevo selects the binary (default build/trevo, built if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
DATA=${1:-../shared/data}
N=${2:-4}
shift $(($# > 2 ? 2 : $#))
OPTIONS=("$@")
[ ${#OPTIONS[@]} -gt 0 ] || OPTIONS=(-d 2)
TREVO=${TREVO:-build/trevo}
[ -x "$TREVO" ] || make -s build >/dev/null
WORK=$(mktemp -d /tmp/trevo-scale-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

bench/col_pieces.sh "$DATA" >"$WORK/pieces.fa"
zcat "$DATA/N315.fasta.gz" > "$WORK/n315.fa"
echo "query: $(grep -c '>' "$WORK/pieces.fa") pieces of COL; options: ${OPTIONS[*]}; $N parts"

# measure LABEL OUT cmd...: processor seconds (user + system), wall seconds, peak KiB
measure() {
    local label=$1 out=$2; shift 2
    TREVO_THREADS=1 /usr/bin/time -f '%U %S %e %M' -o "$WORK/$label.time" "$@" >"$out" 2>"$WORK/$label.err" ||
        { echo "$label failed:"; tail -5 "$WORK/$label.err"; exit 1; }
    read -r user sys wall rss <"$WORK/$label.time"
    cpu=$(echo "$user + $sys" | bc -l)
    printf '  %-8s cpu %8.2f s   wall %8.2f s   peak %8.1f MB\n' "$label" "$cpu" "$wall" "$(echo "$rss / 1024" | bc -l)"
    echo "$cpu $wall $rss" >"$WORK/$label.figures"
}

INPUTS=("$WORK/pieces.fa" "$WORK/n315.fa")
measure whole "$WORK/whole.out" "$TREVO" "${INPUTS[@]}" "${OPTIONS[@]}"
parts=()
for i in $(seq 1 "$N"); do
    measure "part$i" /dev/null "$TREVO" "${INPUTS[@]}" "${OPTIONS[@]}" --part "$i/$N" -o "$WORK/part$i"
    parts+=("$WORK/part$i")
done
measure merge "$WORK/merge.out" "$TREVO" "${INPUTS[@]}" "${OPTIONS[@]}" --merge "${parts[@]}"

cmp -s "$WORK/whole.out" "$WORK/merge.out" && echo "  merged output: identical to the whole run's" ||
    { echo "  merged output: DIFFERS from the whole run's"; exit 1; }
read -r whole_cpu whole_wall _ <"$WORK/whole.figures"
read -r _ merge_wall _ <"$WORK/merge.figures"
parts_cpu=0
max_rss=0
for i in $(seq 1 "$N"); do
    read -r cpu _ rss <"$WORK/part$i.figures"
    parts_cpu=$(echo "$parts_cpu + $cpu" | bc -l)
    [ "$rss" -gt "$max_rss" ] && max_rss=$rss
done
alignments=$(cat "${parts[@]}" | grep -c '^ma ' || true)
bytes=$(cat "${parts[@]}" | wc -c)
printf '  parts cpu / whole cpu   = %.3f\n' "$(echo "$parts_cpu / $whole_cpu" | bc -l)"
printf '  merge wall / whole wall = %.1f %%\n' "$(echo "100 * $merge_wall / $whole_wall" | bc -l)"
printf '  largest part peak       = %.1f MB\n' "$(echo "$max_rss / 1024" | bc -l)"
printf '  part files              = %d bytes for %d alignments (%.0f bytes per alignment)\n' "$bytes" "$alignments" \
    "$(echo "$bytes / ($alignments + ($alignments == 0))" | bc -l)"
