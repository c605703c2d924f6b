#!/usr/bin/env bash
# A split run through a real SLURM measured (a benchmark, not a test): one long
# query sequence (N315) against a multi-sequence genome (COL in 50 kb pieces), run
# whole, then as a Snakemake workflow of N parts with workflow/profiles/slurm on a
# single-node SLURM started for it (tests/cluster/single_node_slurm.sh; root only)
# that offers this process's processors. The parts divide the second file's
# sequences. Prints, per run and as medians, the wall time of the whole run and of
# the workflow (submission to merged output, the scheduler and snakemake's status
# checks every 10 s included) and their processor times (user + system of trevo
# itself), and checks that each merge wrote the whole run's output.
#   usage: bench/slurm_split.sh [data-dir] [parts] [runs]   (default: ../shared/data 6 3)
# TREVO=path/to/trevo selects the binary (default build/trevo); PART_THREADS the
# processors per part (default 2); the whole run uses them all (TREVO_THREADS unset).
set -euo pipefail
cd "$(dirname "$0")/.."
DATA=${1:-../shared/data}
N=${2:-6}
RUNS=${3:-3}
TREVO=$(readlink -f "${TREVO:-build/trevo}")
[ "$(id -u)" -eq 0 ] || { echo "$0: starting SLURM's daemons needs root"; exit 1; }
[ -x "$TREVO" ] || { echo "$0: no $TREVO: build it first"; exit 1; }
WORK=$(mktemp -d /tmp/trevo-slurm-bench-XXXXXX)
. tests/cluster/single_node_slurm.sh
trap 'stop_single_node_slurm; rm -rf "$WORK"' EXIT
chmod 755 "$WORK" # munged runs as the user munge and must reach its socket inside
mkdir -p "$WORK/slurm"
start_single_node_slurm "$WORK/slurm" 7200

bench/col_pieces.sh "$DATA" >"$WORK/pieces.fa"
zcat "$DATA/N315.fasta.gz" >"$WORK/n315.fa"
OPTIONS="-d 2"
echo "N315 (1 sequence) against $(grep -c '>' "$WORK/pieces.fa") pieces of COL, $OPTIONS; $N parts of" \
  "${PART_THREADS:-2} processor(s) on a SLURM node of $slurm_cpus"

# trevo under GNU time: each run appends "user system wall" to $TIMES
cat >"$WORK/timed-trevo" <<EOF
#!/bin/sh
exec /usr/bin/time -a -o "\$TIMES" -f '%U %S %e' "$TREVO" "\$@"
EOF
chmod +x "$WORK/timed-trevo"
cpu_of() { awk '{ s += $1 + $2 } END { printf "%.1f", s }' "$1"; }
# the longest part's own wall time: about the workflow's on a cluster with a node per part
longest_of() { awk 'NR < '"$((N + 1))"' && $3 > m { m = $3 } END { printf "%.1f", m }' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for run in $(seq 1 "$RUNS"); do
  dir=$WORK/run$run
  mkdir -p "$dir"
  start=$(date +%s.%N)
  TIMES=$dir/whole.times "$WORK/timed-trevo" "$WORK/n315.fa" "$WORK/pieces.fa" $OPTIONS >"$dir/whole.tsv" 2>/dev/null
  whole_wall=$(echo "$(date +%s.%N) - $start" | bc -l)
  start=$(date +%s.%N)
  TIMES=$dir/split.times timeout 3600 snakemake -s "$PWD/workflow/Snakefile" --profile "$PWD/workflow/profiles/slurm" \
    --directory "$dir" --config trevo="$WORK/timed-trevo" query="$WORK/n315.fa" target="$WORK/pieces.fa" \
    parts="$N" output=split.tsv "options=$OPTIONS" part_threads="${PART_THREADS:-2}" >"$dir/snakemake.log" 2>&1 ||
    { tail -20 "$dir/snakemake.log"; exit 1; }
  split_wall=$(echo "$(date +%s.%N) - $start" | bc -l)
  cmp -s "$dir/whole.tsv" "$dir/split.tsv" || { echo "run $run: the merge DIFFERS from the whole run"; exit 1; }
  printf '  run %d: whole %5.1f s wall, %5.1f s cpu;  %d parts through SLURM %5.1f s wall, %5.1f s cpu, longest part %5.1f s (merge identical)\n' \
    "$run" "$whole_wall" "$(cpu_of "$dir/whole.times")" "$N" "$split_wall" "$(cpu_of "$dir/split.times")" \
    "$(longest_of "$dir/split.times")"
  echo "$whole_wall $(cpu_of "$dir/whole.times") $split_wall $(cpu_of "$dir/split.times") $(longest_of "$dir/split.times")" \
    >>"$WORK/figures"
done
printf '  median: whole %.1f s wall, %.1f s cpu;  split %.1f s wall, %.1f s cpu, longest part %.1f s\n' \
  "$(cut -d' ' -f1 "$WORK/figures" | median)" "$(cut -d' ' -f2 "$WORK/figures" | median)" \
  "$(cut -d' ' -f3 "$WORK/figures" | median)" "$(cut -d' ' -f4 "$WORK/figures" | median)" \
  "$(cut -d' ' -f5 "$WORK/figures" | median)"
