#!/usr/bin/env bash
# The split run on a real single-node SLURM: starts munged, slurmctld and slurmd
# (a private configuration, state and munge socket under a scratch directory, so
# nothing of the machine's own SLURM is touched), then checks that
#   - the Snakemake workflow with workflow/profiles/slurm and the sbatch recipe
#     workflow/slurm/array.sbatch merge to the whole run's output (cmp), on a
#     multi-sequence input whose parts divide the second file's sequences;
#   - a part cancelled while it runs fails the workflow within 30 s, naming the
#     job and its log, and cancels the recipe's merge instead of leaving it PENDING;
# and stops every daemon it started, by process id. Needs root (the daemons) and
# the Debian packages slurm-wlm, munge and snakemake; skips with a message otherwise.
#
#   tests/cluster/run.sh [path/to/trevo]      (default: build/trevo)
#
# Every wait has a time limit; the whole test takes about a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
trevo=$(readlink -f "${1:-$root/build/trevo}")
golden=$root/tests/data/golden

skip() {
  echo "cluster test skipped: $*"
  exit 0
}
fail() {
  echo "cluster test FAILED: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || skip "starting SLURM's daemons needs root"
for command in munged slurmctld slurmd sbatch squeue scancel scontrol snakemake; do
  command -v "$command" >/dev/null || skip "$command is not installed (Debian packages slurm-wlm munge snakemake)"
done
[ -r /etc/munge/munge.key ] || skip "no /etc/munge/munge.key (Debian package munge)"
[ -x "$trevo" ] || fail "no program $trevo: build it first"

work=$(mktemp -d /tmp/trevo-cluster-XXXXXX)
. "$root/tests/cluster/single_node_slurm.sh"

finish() {
  local status=$?
  set +e
  stop_single_node_slurm
  if [ "$status" -ne 0 ]; then
    echo "--- daemon logs (in $work) ---" >&2
    tail -n 20 "$work"/log/*.log >&2 2>/dev/null
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

start_single_node_slurm "$work" 600 || fail "SLURM did not start"
echo "SLURM is up: $slurm_cpus processor(s) on $slurm_host"

# --- the inputs and the whole run ------------------------------------------------
# three query sequences, eight second-file sequences, six parts: each query
# sequence's parts divide the second file
query=$golden/query.fa
target=$root/tests/data/target_pieces.fa
options="-d 2"
TREVO_THREADS=1 timeout 60 "$trevo" "$query" "$target" $options >"$work/whole.tsv" 2>/dev/null ||
  fail "the whole run failed"
[ -s "$work/whole.tsv" ] || fail "the whole run found nothing"

# A trevo that hangs in part 2 until it is cancelled, and says which job it is.
slow=$work/slow-trevo
cat >"$slow" <<EOF
#!/bin/sh
case " \$* " in *" --part 2/"*)
  # an array task is cancelled by its array's id and its index
  if [ -n "\${SLURM_ARRAY_JOB_ID:-}" ]; then echo "\${SLURM_ARRAY_JOB_ID}_\$SLURM_ARRAY_TASK_ID"; else echo "\$SLURM_JOB_ID"; fi >"$work/slow.job"
  sleep 600 ;;
esac
exec "$trevo" "\$@"
EOF
chmod +x "$slow"

snakemake_run() {  # DIR TREVO: the workflow through the profile, at most 150 s
  mkdir -p "$1"
  timeout 150 snakemake -s "$root/workflow/Snakefile" --profile "$root/workflow/profiles/slurm" --directory "$1" \
    --config trevo="$2" query="$query" target="$target" parts=6 output=hits.tsv "options=$options" \
    part_threads=1 part_mem_mb=200 merge_mem_mb=200 >"$1/snakemake.log" 2>&1
}

# --- Snakemake with the profile --------------------------------------------------
start=$SECONDS
snakemake_run "$work/snakemake" "$trevo" || { tail -n 30 "$work/snakemake/snakemake.log" >&2; fail "the workflow failed"; }
cmp "$work/snakemake/hits.tsv" "$work/whole.tsv" || fail "the workflow's merge is not the whole run's output"
[ "$(ls "$work"/snakemake/trevo_parts/part_*_of_6.slurm-*.log | wc -l)" -eq 6 ] ||
  fail "the part jobs' logs are not in the part directory"
echo "ok: the workflow through SLURM merged to the whole run's output ($((SECONDS - start)) s)"

# --- a part cancelled while it runs fails the workflow -----------------------------
rm -f "$work/slow.job"
snakemake_run "$work/cancelled" "$slow" &
workflow=$!
wait_for 60 test -s "$work/slow.job" || fail "part 2 never started"
job=$(cat "$work/slow.job")
wait_for 20 test "$(timeout 5 squeue -h -j "$job" -o %T)" = RUNNING || fail "job $job is not running"
# the other parts done (snakemake waits for running jobs before it stops), the
# time from the cancel to the end is the time it takes to notice
only_job() { [ "$(timeout 5 squeue -h -o %i)" = "$job" ]; }
wait_for 60 only_job || fail "the other parts did not end: $(timeout 5 squeue 2>&1)"
scancel "$job"
cancelled=$SECONDS
status=0
wait "$workflow" || status=$?
took=$((SECONDS - cancelled))
log=$work/cancelled/snakemake.log
[ "$status" -ne 0 ] || fail "the workflow succeeded without part 2"
[ "$status" -ne 124 ] || fail "the workflow was still waiting 150 s after part 2 was cancelled"
[ "$took" -le 30 ] || fail "the workflow took $took s to fail after part 2 was cancelled"
grep -q "SLURM job $job (trevo-part) ended CANCELLED" "$log" || fail "no word of job $job's end in $log"
grep -q "part_2_of_6.slurm-$job.log" "$log" || fail "the message does not name job $job's log"
[ ! -e "$work/cancelled/trevo_parts/part_2_of_6.trevo-part" ] || fail "the cancelled part left a part file"
echo "ok: the workflow failed $took s after part 2 (job $job) was cancelled"

# once the controller has forgotten them (MinJobAge=2), jobs' ends come from their end records
status_of() { timeout 60 "$root/workflow/profiles/slurm/slurm-status.py" "$1" 2>"$work/status.err"; }
# the controller purges ended jobs on its own schedule (slower on a busy machine): up to 60 s
for _ in $(seq 60); do
  sleep 1
  [ "$(status_of "$job")" = failed ] || fail "the status of cancelled job $job is not failed"
  grep -q "from the job completion log" "$work/status.err" && break
done
grep -q "from the job completion log" "$work/status.err" && grep -q "part_2_of_6.slurm-$job.log" "$work/status.err" ||
  fail "the end record of job $job was not read: $(cat "$work/status.err")"
done_job=$(sed -n "s/.*external jobid '\([0-9]*\)'.*/\1/p" "$work/snakemake/snakemake.log" | head -n 1)
[ "$(status_of "$done_job")" = success ] || fail "the status of completed job $done_job is not success"
echo "ok: the status of forgotten jobs from their end records (job $job failed, job $done_job succeeded)"

# --- the sbatch recipe -------------------------------------------------------------
recipe() {  # DIR TREVO: the array and its merge, waiting for the merge, at most 120 s
  mkdir -p "$1/trevo_parts"
  # a stray file beside the parts, which a part.* glob would feed to the merge
  echo "not a part" >"$1/trevo_parts/part_7_of_6.trevo-part"
  (cd "$1" && TREVO=$2 PART_THREADS=1 PART_MEM_MB=200 MERGE_MEM_MB=200 timeout 120 \
    bash "$root/workflow/slurm/array.sbatch" --wait 6 hits.tsv "$query" "$target" -- $options >recipe.log 2>&1)
}
start=$SECONDS
recipe "$work/sbatch" "$trevo" || { cat "$work/sbatch/recipe.log" >&2; fail "the sbatch recipe failed"; }
cmp "$work/sbatch/hits.tsv" "$work/whole.tsv" || fail "the sbatch recipe's merge is not the whole run's output"
echo "ok: the sbatch array and its merge wrote the whole run's output ($((SECONDS - start)) s)"

rm -f "$work/slow.job"
recipe "$work/sbatch-cancelled" "$slow" &
submitted=$!
wait_for 60 test -s "$work/slow.job" || fail "part 2 of the array never started"
scancel "$(cat "$work/slow.job")"
cancelled=$SECONDS
status=0
wait "$submitted" || status=$?
took=$((SECONDS - cancelled))
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the recipe's merge did not end when part 2 was cancelled ($status)"
[ "$took" -le 30 ] || fail "the recipe's merge took $took s to be cancelled"
[ ! -e "$work/sbatch-cancelled/hits.tsv" ] || fail "a merge without part 2 wrote an output"
echo "ok: the recipe's merge was cancelled $took s after part 2 was"
echo "cluster test passed"
