#!/usr/bin/env bash
# The eukaryote-like benchmark: simulated genome pairs (bench/genome/simulate_genome.py:
# chromosomes, ~45 % interspersed repeats from 60 families, ~3 % tandem repeats,
# segmental duplications, 100 conserved segments per Mb at 90-97 % identity in an
# 82 % neutral background, soft-masked and plain copies), searched by trevo in
# several configurations, LAST and minimap2, each run timed by GNU time under a
# timeout and a memory cap, scored against the true places
# (bench/genome/evaluate_genome.py), then reported (bench/genome/report.py) in the
# "Eukaryote-like genomes" section of bench/RESULTS.md and in bench/genome.png.
#
#   bench/genome/run.sh            run what is missing, then the report
#   bench/genome/run.sh report     only the report, from the runs kept so far
#
# Environment (defaults in brackets):
#   TREVO     the trevo binary [build/trevo, built if missing]; a configuration
#             needing an option the binary lacks (--mask, --memory, --part) is
#             recorded as skipped, saying so
#   SIZES     genome sizes in Mb, each genome of the pair [20 100]
#   CONFIGS   the configurations to run [all of them, in this order]:
#               trevo-plain trevo-plain-1   defaults on the plain pair (all threads, --threads 1)
#               trevo-l trevo-l-1           -l on the soft-masked pair
#               trevo-fast-l trevo-fast-l-1 --fast -l on the soft-masked pair
#               trevo-mask trevo-mask-1     --mask on the plain pair
#               trevo-l-memory              -l with $MEMORY_OPTION, all threads
#               trevo-l-parts               -l in $PARTS parts (--part I/N), $PART_JOBS side
#                                           by side, then --merge (checked against trevo-l)
#               last                        lastdb/lastal defaults, -P$THREADS, plain pair
#               last-mam8                   lastdb -uMAM8 -c, lastal -m50, soft-masked pair
#               minimap2                    minimap2 -c -x asm20 -t $THREADS, plain pair
#   THREADS   "all threads" [8: the machine is shared]
#   MEM_GB    memory cap of a run (ulimit -v; parts: MEM_GB / PART_JOBS each) [8]
#   TIMEOUT_MIN  minutes per run [20 for 20 Mb, 60 for 100 Mb: the size in Mb, at least 20, at most 60]
#   PARTS     parts of trevo-l-parts [4 for 20 Mb, 8 above]; PART_JOBS side by side [min(PARTS, 4)]
#   MEMORY_OPTION  trevo-l-memory's option [--memory 2G]
#   SEED      simulation seed [1]
#   DATA      where the genomes and the runs go [bench/genome/data, ignored by git]
#   FORCE=1   run again what was already run (otherwise a configuration kept from
#             the same binary or peer version is not run again: the script resumes)
#   KEEP_OUTPUTS=1  keep each run's alignments (otherwise only their checksum stays)
# Peers come from bench/setup.sh.  Each run's figures are in
# DATA/runs/SIZE/CONFIG/result.json; a stalled or failing run is recorded as
# "timeout", "over memory" or "failed" with what it used until then.
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
MODE=${1:-run}
case $MODE in run|report) ;; *) echo "usage: bench/genome/run.sh [run|report]" >&2; exit 2 ;; esac
SIZES=${SIZES:-20 100}
ALL_CONFIGS="trevo-plain trevo-plain-1 trevo-l trevo-l-1 trevo-fast-l trevo-fast-l-1 trevo-mask trevo-mask-1
 trevo-l-memory trevo-l-parts last last-mam8 minimap2"
CONFIGS=${CONFIGS:-$ALL_CONFIGS}
THREADS=${THREADS:-8}
MEM_GB=${MEM_GB:-8}
SEED=${SEED:-1}
MEMORY_OPTION=${MEMORY_OPTION:---memory 2G}
DATA=${DATA:-$ROOT/bench/genome/data}
mkdir -p "$DATA/runs"
DATA=$(cd "$DATA" && pwd)
PY=python3
for p in /usr/bin/python3 python3; do command -v "$p" >/dev/null && { PY=$p; break; }; done
command -v /usr/bin/time >/dev/null || { echo "bench/genome: GNU time (/usr/bin/time) missing: bench/setup.sh" >&2; exit 1; }

if [ -z "${TREVO:-}" ]; then
  [ -x build/trevo ] || make -s build JOBS=4 >/dev/null || { echo "bench/genome: build failed" >&2; exit 1; }
  TREVO=$ROOT/build/trevo
fi
TREVO=$(realpath "$TREVO")
TREVO_ID="trevo $("$TREVO" -v 2>&1 | head -1 | sed 's/^version //') sha256:$(sha256sum "$TREVO" | cut -c1-12)"
TREVO_HELP=$("$TREVO" -h 2>&1)
has_option() { grep -q -- "$1" <<< "$TREVO_HELP"; }
peer_id() {
  case $1 in
    last*) command -v lastal >/dev/null && echo "last-align $(dpkg-query -W -f='${Version}' last-align 2>/dev/null || lastal -V)" ;;
    minimap2) command -v minimap2 >/dev/null && echo "minimap2 $(minimap2 --version)" ;;
  esac
}

prefix() { echo "$DATA/g$1_seed$SEED"; }
simulate() {  # size: the pair, made once
  local p; p=$(prefix "$1")
  [ -f "${p}_summary.json" ] && return
  local chrom=$(( $1 / 25 * 2 )); [ "$chrom" -lt 4 ] && chrom=4  # 4 at 20 Mb, 8 at 100 Mb
  echo "== simulating a ${1} Mb pair (seed $SEED, $chrom chromosomes)"
  "$PY" bench/genome/simulate_genome.py --size-mb "$1" --chromosomes "$chrom" --seed "$SEED" "$p" >/dev/null \
    || { echo "bench/genome: simulation failed" >&2; exit 1; }
}

# config -> "needs|format|command" (A, B: the pair's first and second file; DB a scratch directory)
config() {
  local c=$1 t=$THREADS
  case $c in
    *-1) t=1 ;;
  esac
  case $c in
    trevo-plain|trevo-plain-1) echo "|trevo|\"$TREVO\" \$A.fa \$B.fa -d 2 --threads $t" ;;
    trevo-l|trevo-l-1) echo "|trevo|\"$TREVO\" -l \$A.soft.fa \$B.soft.fa -d 2 --threads $t" ;;
    trevo-fast-l|trevo-fast-l-1) echo "--fast|trevo|\"$TREVO\" --fast -l \$A.soft.fa \$B.soft.fa -d 2 --threads $t" ;;
    trevo-mask|trevo-mask-1) echo "--mask|trevo|\"$TREVO\" --mask \$A.fa \$B.fa -d 2 --threads $t" ;;
    trevo-l-memory) echo "${MEMORY_OPTION%% *}|trevo|\"$TREVO\" -l $MEMORY_OPTION \$A.soft.fa \$B.soft.fa -d 2 --threads $t" ;;
    trevo-l-parts) echo "--part|trevo|\"$TREVO\" -l \$A.soft.fa \$B.soft.fa -d 2" ;;
    last) echo "lastal|last|lastdb -P$t \$DB/l \$B.fa && lastal -P$t -f TAB \$DB/l \$A.fa" ;;
    last-mam8) echo "lastal|last|lastdb -P$t -uMAM8 -c \$DB/l \$B.soft.fa && lastal -P$t -m50 -f TAB \$DB/l \$A.soft.fa" ;;
    minimap2) echo "minimap2|paf|minimap2 -c -x asm20 -t $t \$B.fa \$A.fa" ;;
    *) return 1 ;;
  esac
}

# one timed, capped command, run from $DATA: DIR/time.txt, DIR/rc, DIR/err (and its output to OUT)
timed() {  # dir cap_kb seconds cmd out
  local dir=$1 cap=$2 secs=$3 cmd=$4 out=$5
  ( ulimit -v "$cap"; cd "$DATA" && /usr/bin/time -v -o "$dir/time.txt" \
      timeout -k 30 "$secs" bash -c "$cmd" > "$out" 2> "$dir/err" )
  echo $? > "$dir/rc"
}
json_str() { "$PY" -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1"; }

run_config() {  # size config
  local size=$1 c=$2 spec needs fmt cmd dir id p
  spec=$(config "$c") || { echo "bench/genome: no configuration $c" >&2; return; }
  IFS='|' read -r needs fmt cmd <<< "$spec"
  dir=$DATA/runs/$size/$c; p=$(prefix "$size")
  case $c in trevo*) id=$TREVO_ID ;; *) id=$(peer_id "$c") ;; esac
  local timeout_min=${TIMEOUT_MIN:-$(( size < 20 ? 20 : size > 60 ? 60 : size ))}
  if [ -z "${FORCE:-}" ] && [ -f "$dir/result.json" ] && \
     "$PY" -c 'import json,sys; sys.exit(json.load(open(sys.argv[1])).get("tool") != sys.argv[2])' "$dir/result.json" "$id"; then
    echo "  $c: kept ($("$PY" -c 'import json,sys; print(json.load(open(sys.argv[1]))["status"])' "$dir/result.json"))"; return
  fi
  rm -rf "$dir"; mkdir -p "$dir"
  local skip=""
  if [ -z "$id" ]; then skip="$needs is not installed (bench/setup.sh)"
  elif [[ $c == trevo* ]] && [ -n "$needs" ] && ! has_option "$needs"; then skip="this trevo has no $needs option"; fi
  local A B shown
  A=$(basename "$p")_a; B=$(basename "$p")_b
  shown=${cmd//\"$TREVO\"/trevo}; shown=${shown//\$A/A}; shown=${shown//\$B/B}; shown=${shown//\$DB/DB}
  local cap=$(( MEM_GB * 1024 * 1024 )) secs=$(( timeout_min * 60 ))
  local fields="\"config\": \"$c\", \"tool\": $(json_str "$id"), \"timeout_min\": $timeout_min, \"mem_gb\": $MEM_GB, \"threads\": $THREADS, \"cap_kb\": $cap"
  if [ -n "$skip" ]; then
    echo "{$fields, \"status\": $(json_str "skipped: $skip"), \"command\": $(json_str "$shown")}" > "$dir/result.json"
    echo "  $c: skipped: $skip"; return
  fi
  if [ "$c" = trevo-l-parts ]; then
    local parts=${PARTS:-$(( size > 20 ? 8 : 4 ))} jobs per i pids=() t0 files=() pcap
    jobs=${PART_JOBS:-$(( parts < 4 ? parts : 4 ))}
    per=$(( THREADS / jobs )); [ "$per" -lt 1 ] && per=1
    pcap=$(( cap / jobs ))
    shown="$shown --threads $per --part I/$parts -o partI, $jobs parts side by side (cap $(( pcap / 1024 )) MB each); then --merge partI..."
    echo "  $c: running (timeout ${timeout_min} min a part): $shown"
    t0=$(date +%s.%N)
    for i in $(seq "$parts"); do
      mkdir -p "$dir/part$i"
      files+=("$dir/part$i/part")
      timed "$dir/part$i" "$pcap" "$secs" "A=$A B=$B; exec $cmd --threads $per --part $i/$parts -o '$dir/part$i/part'" /dev/null &
      pids+=($!)
      if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    done
    wait
    mkdir -p "$dir/merge"
    timed "$dir/merge" "$cap" "$secs" "A=$A B=$B; exec $cmd -o '$dir/out' --merge ${files[*]}" /dev/null
    echo "$(date +%s.%N) $t0" | awk '{printf "%.2f\n", $1 - $2}' > "$dir/wall"
    fields+=", \"parts_n\": $parts, \"part_jobs\": $jobs, \"threads_per_part\": $per, \"part_cap_kb\": $pcap"
  else
    echo "  $c: running (timeout ${timeout_min} min, cap ${MEM_GB} GB): $shown"
    # each program a direct child of timeout (exec), so that the figures of one it stops are counted;
    # an index step (lastdb) before the search is timed apart, the search gets what time is left
    local main=$cmd t1
    if [[ $cmd == *" && "* ]]; then
      mkdir -p "$dir/prep"; main=${cmd#* && }; t1=$(date +%s)
      timed "$dir/prep" "$cap" "$secs" "A=$A B=$B DB='$dir'; exec ${cmd%% && *}" /dev/null
      secs=$(( secs - $(date +%s) + t1 )); [ "$secs" -lt 1 ] && secs=1
    fi
    if [ ! -f "$dir/prep/rc" ] || [ "$(cat "$dir/prep/rc")" = 0 ]; then
      timed "$dir" "$cap" "$secs" "A=$A B=$B DB='$dir'; exec $main" "$dir/out"
    fi
  fi
  rm -rf "$dir"/l.* "$dir"/part*/part
  "$PY" bench/genome/collect.py "$dir" "{$fields, \"command\": $(json_str "$shown")}" "$p" "$fmt"
  [ "${KEEP_OUTPUTS:-0}" = 1 ] || rm -f "$dir/out"
}

if [ "$MODE" = run ]; then
  for size in $SIZES; do
    simulate "$size"
    echo "== ${size} Mb pair: $(cat "$(prefix "$size")_summary.json" | tr -d '\n ')"
    for c in $CONFIGS; do run_config "$size" "$c"; done
  done
fi
{
  echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "machine=$(uname -srm), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors, $(free -g | awk '/^Mem:/ {print $2}') GiB"
  echo "trevo=$TREVO_ID, commit $(git rev-parse --short HEAD 2>/dev/null)"
  echo "threads=$THREADS"
  echo "mem_gb=$MEM_GB"
  echo "seed=$SEED"
  echo "peers=$(peer_id last); $(peer_id minimap2)"
} > "$DATA/runs/meta.env"
"$PY" bench/genome/report.py "$DATA" "$SEED" "$ROOT/bench/RESULTS.md" "$ROOT/bench/genome.png"
