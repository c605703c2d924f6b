#!/usr/bin/env bash
# A trevo search split into a SLURM job array, then merged by one more job.
#
#   bash workflow/slurm/array.sbatch [--wait] PARTS OUTPUT QUERY [TARGET] [-- TREVO OPTIONS...]
#
# submits PARTS array tasks (trevo ... --part I/PARTS) and a merge job that starts
# once every task has COMPLETED, then prints their job ids. With --wait it returns
# only when the merge has ended, with its status. Run it from the directory the
# paths are relative to (the jobs run there). Set in the environment:
#   TREVO         the program (default: trevo on PATH), made absolute here
#   PART_DIR      the part files and every job's log (default: trevo_parts)
#   PART_THREADS  processors per part (default 2), passed as --threads
#   PART_MEM_MB, MERGE_MEM_MB, PART_TIME, MERGE_TIME   (defaults 2000, 2000, 4:00:00, 1:00:00)
#   and sbatch's own SBATCH_PARTITION, SBATCH_ACCOUNT, ... for your site.
#
# What it takes care of:
# - the merge depends on the array with afterok and --kill-on-invalid-dep=yes: when
#   a task fails, is cancelled or runs out of time or memory, the merge is cancelled
#   at once instead of staying PENDING (DependencyNeverSatisfied) forever;
# - the merge names the PARTS part files of this split, never a part.* glob that
#   would take in the parts of another split or any other file beside them;
# - each task writes its part file aside and renames it once complete (trevo -o),
#   so a task that dies leaves no part file the merge could take for a whole one;
# - the logs go to PART_DIR (part_I_of_N.slurm-ARRAYJOB_I.log, merge.slurm-JOB.log),
#   not the submission directory.
# Afterwards, resubmitting only the failed tasks: sbatch --array=I,J ... (the same
# arguments as the line printed), then the merge.
#
# Under SLURM the script runs itself as "part" (an array task) or "merge".
#SBATCH --job-name=trevo
set -euo pipefail

usage() {
  echo "usage: bash $0 [--wait] PARTS OUTPUT QUERY [TARGET] [-- TREVO OPTIONS...]" >&2
  exit 2
}

# part|merge PARTS PART_DIR OUTPUT TREVO INPUT... -- OPTIONS...
run_step() {
  local step=$1 parts=$2 dir=$3 output=$4 trevo=$5
  shift 5
  local inputs=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do inputs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  local names=()
  for ((i = 1; i <= parts; i++)); do names+=("$dir/part_${i}_of_${parts}.trevo-part"); done
  if [ "$step" = part ]; then
    local i=${SLURM_ARRAY_TASK_ID:?a part runs as a task of a job array}
    exec "$trevo" --threads "${SLURM_CPUS_PER_TASK:-1}" "${inputs[@]}" "$@" --part "$i/$parts" \
      -o "$dir/part_${i}_of_${parts}.trevo-part"
  else
    exec "$trevo" --threads "${SLURM_CPUS_PER_TASK:-1}" "${inputs[@]}" "$@" -o "$output" --merge "${names[@]}"
  fi
}

case "${1:-}" in
  part | merge)
    run_step "$@"
    ;;
esac

wait_merge=()
if [ "${1:-}" = --wait ]; then wait_merge=(--wait); shift; fi
[ $# -ge 3 ] || usage
parts=$1 output=$2
shift 2
[[ $parts =~ ^[1-9][0-9]*$ ]] || { echo "$0: PARTS must be a whole number from 1, not \"$parts\"" >&2; exit 2; }
inputs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do inputs+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ ${#inputs[@]} -ge 1 ] && [ ${#inputs[@]} -le 2 ] || usage

self=$(readlink -f "$0")  # sbatch runs a copy of the script: the steps are found by this path
trevo=$(command -v "${TREVO:-trevo}") || { echo "$0: no trevo program \"${TREVO:-trevo}\"" >&2; exit 2; }
trevo=$(readlink -f "$trevo")
dir=${PART_DIR:-trevo_parts}
mkdir -p "$dir"  # SLURM does not create the directory of a job's log
threads=${PART_THREADS:-2}
step_args=("$parts" "$dir" "$output" "$trevo" "${inputs[@]}" -- "$@")

array=$(sbatch --parsable --job-name=trevo-part --array="1-$parts" --cpus-per-task="$threads" \
  --mem="${PART_MEM_MB:-2000}" --time="${PART_TIME:-4:00:00}" \
  --output="$dir/part_%a_of_${parts}.slurm-%A_%a.log" "$self" part "${step_args[@]}")
array=${array%%;*}
echo "parts: job array $array (tasks 1 to $parts), logs in $dir/"
merge_command=(sbatch --parsable --job-name=trevo-merge --dependency="afterok:$array" --kill-on-invalid-dep=yes
  --cpus-per-task=1 --mem="${MERGE_MEM_MB:-2000}" --time="${MERGE_TIME:-1:00:00}"
  --output="$dir/merge.slurm-%j.log" "${wait_merge[@]}" "$self" merge "${step_args[@]}")
if [ ${#wait_merge[@]} -eq 0 ]; then
  merge=$("${merge_command[@]}")
  echo "merge: job ${merge%%;*} (after every part has completed; cancelled if one does not), writes $output"
else
  echo "merge: submitted, waiting for it (after every part has completed; cancelled if one does not)"
  status=0
  merge=$("${merge_command[@]}") || status=$?
  merge=${merge%%;*}
  # sbatch --wait says 0 for a job cancelled before it started: ask how it ended
  if [ "$status" -eq 0 ] && [ "$("$(dirname "$self")/../profiles/slurm/slurm-status.py" "$merge")" = success ]; then
    echo "merge: job $merge done, wrote $output"
    exit 0
  fi
  echo "merge: job $merge did not complete: see $dir/" >&2
  exit 1
fi
