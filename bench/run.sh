#!/usr/bin/env bash
# The benchmark: trevo against its peers on real genome pairs and on simulated
# divergent segments, one tool after the other, each a whole process (index +
# search) timed by GNU time; plus the golden checksums of trevo's big outputs.
#
#   bench/run.sh full            all pairs, all identities, all formats checked
#                                -> bench/RESULTS.md, bench/sensitivity.png
#   bench/run.sh quick           the virus pair, every identity, the golden checks
#                                that fit (under 5 minutes)
#                                -> bench/RESULTS-quick.md, bench/sensitivity-quick.png
#   bench/run.sh record-golden   writes bench/golden.sha256 from TREVO's outputs
#                                (refuses to replace it unless GOLDEN_FORCE=1)
#
# Environment: DATA (the genomes, default ../shared/data), REPEATS (timed runs per
# tool, default 3; medians reported; LASTZ_REPEATS for lastz on the bacterial pairs,
# default 1, as each of its runs there takes minutes), SEED (simulation seed, default 1),
# TREVO (binary, default build/trevo, built), TREVO_BASELINE (an older binary,
# measured too for a before/after), TREVO_THREADS (passed through to trevo; also
# the thread count of `lastal -P N`, default: nproc), BENCH_ONLY (the tools to run,
# e.g. "trevo trevo-fast last"; default all), BENCH_PAIRS (the real pairs of a full
# run, e.g. "COL-N315 DH1-MG1655"; default all five), LARGE_MB (the random query of
# the memory case random-MG1655, default 100 Mb; LARGE_REPEATS runs, default 1). A run with
# BENCH_ONLY or BENCH_PAIRS writes bench/RESULTS-partial.md and sensitivity-partial.png.
# Peers come from bench/setup.sh. A golden checksum that differs prints a line
# starting with "GOLDEN MISMATCH" and makes the run exit 1 once the report is written.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
MODE=${1:-full}
case $MODE in full|quick|record-golden) ;; *) echo "usage: bench/run.sh [full|quick|record-golden]" >&2; exit 2 ;; esac
DATA=$(cd "${DATA:-../shared/data}" && pwd) || { echo "bench: no data directory" >&2; exit 1; }
REPEATS=${REPEATS:-3}
SEED=${SEED:-1}
LARGE_MB=${LARGE_MB:-100}
if [ -z "${TREVO:-}" ]; then
  make -s build >/dev/null || { echo "bench: build failed" >&2; exit 1; }
  TREVO=$ROOT/build/trevo
fi
TREVO=$(realpath "$TREVO")
[ -n "${TREVO_BASELINE:-}" ] && TREVO_BASELINE=$(realpath "$TREVO_BASELINE")
NCPU=${TREVO_THREADS:-$(nproc)}
GOLDEN=${GOLDEN:-$ROOT/bench/golden.sha256}
GOLDEN_CASE=sim75   # the simulated pair whose outputs are checked
export TREVO DATA

WORK=$(mktemp -d /tmp/trevo-bench-XXXXXX)
# BENCH_KEEP=1 keeps the work directory (inputs, every output, the collected figures)
trap '[ "${BENCH_KEEP:-0}" = 1 ] && echo "bench: kept $WORK" || rm -rf "$WORK"' EXIT
mkdir -p "$WORK/data" "$WORK/out" "$WORK/db" "$WORK/golden"
D=$WORK/data
# Debian's python3 has the matplotlib that bench/setup.sh installs; another python3 first in PATH may not
PY=python3
for p in /usr/bin/python3 python3; do "$p" -c 'import matplotlib' 2>/dev/null && { PY=$p; break; }; done
for tool in /usr/bin/time "$PY" c++; do
  command -v "$tool" >/dev/null || { echo "bench: $tool missing (bench/setup.sh installs it)" >&2; exit 1; }
done

# ---- data: every tool reads the same files, by relative name from $D (so trevo's
# report, which names its inputs, is the same from run to run)
genome() { [ -f "$D/$1.fa" ] || zcat "$DATA/$1.fasta.gz" > "$D/$1.fa"; }
pieces() {  # COL cut into 50 kb pieces: the many-queries case
  genome COL
  "$PY" - "$D/COL.fa" "$D/COL-pieces.fa" <<'EOF'
import sys
seq = "".join(l.strip() for l in open(sys.argv[1]) if not l.startswith(">"))
with open(sys.argv[2], "w") as f:
    for n, i in enumerate(range(0, len(seq), 50000), 1):
        f.write(">COL_piece_%03d\n" % n)
        piece = seq[i:i + 50000]
        f.write("".join(piece[j:j + 60] + "\n" for j in range(0, len(piece), 60)))
EOF
}
# uniform random bases from a fixed seed (the same file on every machine): the
# memory case, a long query of few hits
random_query() {
  [ -f "$D/random${LARGE_MB}M.fa" ] || "$PY" - "$LARGE_MB" "$D/random${LARGE_MB}M.fa" <<'EOF'
import random, sys
n = int(sys.argv[1]) * 1000000
seq = random.Random(1).randbytes(n).translate(bytes(b"ACGT"[i % 4] for i in range(256))).decode()
with open(sys.argv[2], "w") as f:
    f.write(">random_%sMb\n" % sys.argv[1])
    f.write("".join(seq[i:i + 60] + "\n" for i in range(0, n, 60)))
EOF
}
simulated() { [ -f "$D/sim$1_a.fa" ] || "$PY" bench/simulate.py --identity "$1" --seed "$SEED" "$D/sim$1"; }

# case name -> "first-file second-file"
declare -A PAIR=([dwv-vdv1]="dwv.fa vdv1.fa" [COL-N315]="COL.fa N315.fa"
                 [DH1-MG1655]="DH1.fa MG1655-K12.fa" [COLpieces-N315]="COL-pieces.fa N315.fa"
                 [random-MG1655]="random${LARGE_MB}M.fa MG1655-K12.fa")
prepare() {
  case $1 in
    dwv-vdv1) genome dwv; genome vdv1 ;;
    COL-N315) genome COL; genome N315 ;;
    DH1-MG1655) genome DH1; genome MG1655-K12 ;;
    COLpieces-N315) pieces; genome N315 ;;
    random-MG1655) random_query; genome MG1655-K12 ;;
    sim*) simulated "${1#sim}"; PAIR[$1]="$1_a.fa $1_b.fa" ;;
  esac
}

# ---- golden checksums: sha256 of stdout and of the report with its time lines masked
golden_one() {  # case format: one trevo run, two checksum lines on stdout
  local c=$1 f=$2 a b
  read -r a b <<< "$3"
  (cd "$D" && "$TREVO" "$a" "$b" -d "$f" > "$WORK/golden/$c.d$f.out" 2> "$WORK/golden/$c.d$f.err") \
    || { echo "FAILED  $c.d$f (exit $?)"; return; }
  echo "$(sha256sum < "$WORK/golden/$c.d$f.out" | cut -d' ' -f1)  $c.d$f.out"
  echo "$(sed '/cpu-time\|real-time/d' "$WORK/golden/$c.d$f.err" | sha256sum | cut -d' ' -f1)  $c.d$f.err"
  rm -f "$WORK/golden/$c.d$f.out"
}
export -f golden_one
export WORK D
golden_runs() {  # "case:format" ...: four at a time (each trevo run is multi-threaded)
  local item
  for item in "$@"; do
    prepare "${item%%:*}" >&2
    printf '%s\n%s\n%s\n' "${item%%:*}" "${item#*:}" "${PAIR[${item%%:*}]}"
  done | xargs -d '\n' -n 3 -P 4 bash -c 'golden_one "$@"' _ | sort -k2
}
ALL_FORMATS="0 1 2 3 4 5"
golden_items() { local c f; for c in "$@"; do for f in $ALL_FORMATS; do echo "$c:$f"; done; done; }

if [ "$MODE" = record-golden ]; then
  if [ -f "$GOLDEN" ] && [ "${GOLDEN_FORCE:-0}" != 1 ]; then
    echo "bench: $GOLDEN exists; the outputs must not change, so it is not replaced (GOLDEN_FORCE=1 to do it anyway)" >&2
    exit 1
  fi
  items=$(golden_items dwv-vdv1 COL-N315 DH1-MG1655 COLpieces-N315 "$GOLDEN_CASE")
  # shellcheck disable=SC2086
  sums=$(golden_runs $items)
  if grep -q '^FAILED' <<< "$sums"; then grep '^FAILED' <<< "$sums" >&2; exit 1; fi
  {
    echo "# sha256 of trevo's stdout (.out) and of its report with the cpu-time/real-time lines"
    echo "# removed (.err), inputs named by relative path as bench/run.sh runs them."
    echo "# Recorded $(date -u +%Y-%m-%d) by bench/run.sh record-golden from $(basename "$TREVO"); never"
    echo "# re-record to make a change pass: a difference is a bug."
    echo "$sums"
  } > "$GOLDEN"
  echo "bench: wrote $(grep -vc '^#' "$GOLDEN") checksums to $GOLDEN"
  exit 0
fi

# ---- the tools: name -> command line, run from $D with $A and $B the two files; the
# first file is every tool's query (lastz's and minimap2's second argument, the
# sequences lastal reads), the second is the one indexed by the peers
SENSITIVE=0; "$TREVO" -h 2>&1 | grep -q -- '--sensitive' && SENSITIVE=1
FAST=0; "$TREVO" -h 2>&1 | grep -q -- '--fast' && FAST=1
LZFMT="--format=general:name1,strand1,start1,end1,name2,strand2,start2+,end2+,score"
tool_cmd() {  # tool -> command (uses $A $B $DB at run time)
  case $1 in
    trevo) echo "\"$TREVO\" \$A \$B -d 2" ;;
    trevo-fast) echo "\"$TREVO\" --fast \$A \$B -d 2" ;;
    trevo-sensitive) echo "\"$TREVO\" --sensitive \$A \$B -d 2" ;;
    trevo-baseline) echo "\"$TREVO_BASELINE\" \$A \$B -d 2" ;;
    trevo-1) echo "\"$TREVO\" --threads 1 \$A \$B -d 2" ;;
    # older binaries lack --threads (and their TREVO_THREADS=1 did not count every thread)
    trevo-baseline-1) echo "taskset -c 0 \"$TREVO_BASELINE\" \$A \$B -d 2" ;;
    floor) echo "\"$WORK/floor\" \$A \$B" ;;
    blastn-megablast|blastn-dc-megablast|blastn)
      local task=${1#blastn-}; [ "$1" = blastn ] && task=blastn
      echo "makeblastdb -in \$B -dbtype nucl -out \$DB/b >/dev/null && blastn -task $task -db \$DB/b -query \$A -outfmt 6 -num_threads 1" ;;
    lastz) echo "lastz \"\$B[multiple]\" \$A $LZFMT" ;;
    last) echo "lastdb -P1 \$DB/l \$B && lastal -P1 -f TAB \$DB/l \$A" ;;
    last-hoxd70) echo "lastdb -P1 \$DB/l \$B && lastal -P1 -p HOXD70 -f TAB \$DB/l \$A" ;;
    last-P) echo "lastdb -P$NCPU \$DB/l \$B && lastal -P$NCPU -f TAB \$DB/l \$A" ;;
    minimap2) echo "minimap2 -c -x asm20 -t 1 \$B \$A" ;;
  esac
}
tool_format() {
  case $1 in trevo*) echo trevo ;; blastn*) echo blast ;; lastz) echo lastz ;; last*) echo last ;; minimap2) echo paf ;; floor) echo none ;; esac
}
TOOLS=(trevo)
[ "$FAST" = 1 ] && TOOLS+=(trevo-fast)
[ "$SENSITIVE" = 1 ] && TOOLS+=(trevo-sensitive)
[ -n "${TREVO_BASELINE:-}" ] && TOOLS+=(trevo-baseline)
TOOLS+=(blastn-megablast blastn-dc-megablast blastn lastz last last-hoxd70 minimap2)
# BENCH_ONLY="trevo trevo-fast last" keeps only these tools (and the floor), for a partial run
if [ -n "${BENCH_ONLY:-}" ]; then
  kept=(); for t in "${TOOLS[@]}"; do [[ " $BENCH_ONLY " == *" $t "* ]] && kept+=("$t"); done; TOOLS=("${kept[@]}")
fi

c++ -O3 -std=c++20 -o "$WORK/floor" bench/floor.cpp || { echo "bench: floor.cpp does not compile" >&2; exit 1; }

# run_once case tool: one timed run; prints "wall cpu rss_kb" or nothing on failure
run_once() {
  local c=$1 t=$2 a b cmd
  read -r a b <<< "${PAIR[$c]}"
  cmd=$(tool_cmd "$t")
  rm -rf "$WORK/db"/*
  if ! (cd "$D" && A=$a B=$b DB=$WORK/db /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" \
        bash -c "$cmd" > "$WORK/out/$c.$t" 2> "$WORK/out/$c.$t.err"); then
    echo "bench: $t on $c failed:" >&2; tail -3 "$WORK/out/$c.$t.err" >&2
    return 1
  fi
  # GNU time prints "Command exited with non-zero status" first on failure; the last line holds the figures
  tail -1 "$WORK/time" | awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}'
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# measure case tool: REPEATS runs, medians, alignment count and first-file coverage
measure() {
  local c=$1 t=$2 r line walls=() cpus=() rsss=() reps=$REPEATS
  # lastz at its defaults takes minutes on a bacterial pair: LASTZ_REPEATS runs there
  [ "$t" = lastz ] && [ "$c" != dwv-vdv1 ] && reps=${LASTZ_REPEATS:-1}
  # the memory case takes minutes a run and its figure is the peak: LARGE_REPEATS runs
  [ "$c" = random-MG1655 ] && reps=${LARGE_REPEATS:-1}
  for r in $(seq "$reps"); do
    line=$(run_once "$c" "$t") || { printf '%s\t%s\tfailed\n' "$c" "$t" >> "$WORK/times.tsv"; return; }
    read -r w u m <<< "$line"; walls+=("$w"); cpus+=("$u"); rsss+=("$m")
  done
  local wall cpu rss cover
  wall=$(printf '%s\n' "${walls[@]}" | median); cpu=$(printf '%s\n' "${cpus[@]}" | median)
  rss=$(printf '%s\n' "${rsss[@]}" | median)
  if [ "$t" = floor ]; then cover='{"alignments": null, "covered": null}'
  else cover=$("$PY" bench/evaluate.py cover "$(tool_format "$t")" "$WORK/out/$c.$t"); fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$c" "$t" "$wall" "$cpu" "$rss" "$cover" "$reps" >> "$WORK/times.tsv"
  printf '  %-22s wall %7.2f s  cpu %7.2f s  rss %7.1f MB  %s\n' "$t" "$wall" "$cpu" "$(echo "$rss/1024" | bc -l)" "$cover"
}

# sensitivity case tool: one run on a simulated pair, scored against the truth
sensitivity() {
  local c=$1 t=$2 line
  line=$(run_once "$c" "$t") || { printf '{"case": "%s", "tool": "%s", "failed": true}\n' "$c" "$t" >> "$WORK/sens.jsonl"; return; }
  read -r w u m <<< "$line"
  local score
  score=$("$PY" bench/evaluate.py sim "$D/${c}_truth.tsv" "$(tool_format "$t")" "$WORK/out/$c.$t")
  printf '{"case": "%s", "identity": %s, "tool": "%s", "wall": %s, "cpu": %s, "rss": %s, "score": %s}\n' \
    "$c" "${c#sim}" "$t" "$w" "$u" "$m" "$score" >> "$WORK/sens.jsonl"
  printf '  %-22s %s\n' "$t" "$score"
}

if [ "$MODE" = full ]; then
  # BENCH_PAIRS="COL-N315 DH1-MG1655" measures only these real pairs
  read -r -a REAL <<< "${BENCH_PAIRS:-COL-N315 DH1-MG1655 dwv-vdv1 COLpieces-N315 random-MG1655}"
  IDENTITIES=(95 85 75 70 65 60 55)
  GOLDEN_ITEMS=$(golden_items dwv-vdv1 COL-N315 DH1-MG1655 COLpieces-N315 "$GOLDEN_CASE")
  OUT_MD=$ROOT/bench/RESULTS.md; OUT_PNG=$ROOT/bench/sensitivity.png
  # a partial run does not replace the full run's report
  if [ -n "${BENCH_ONLY:-}${BENCH_PAIRS:-}" ]; then
    OUT_MD=$ROOT/bench/RESULTS-partial.md; OUT_PNG=$ROOT/bench/sensitivity-partial.png
  fi
else
  REAL=(dwv-vdv1)
  IDENTITIES=(95 85 75 70 65 60 55)
  # the small cases in every format, the S. aureus pair in four (one round of parallel runs)
  GOLDEN_ITEMS="$(golden_items dwv-vdv1 "$GOLDEN_CASE") COL-N315:0 COL-N315:1 COL-N315:2 COL-N315:5"
  OUT_MD=$ROOT/bench/RESULTS-quick.md; OUT_PNG=$ROOT/bench/sensitivity-quick.png
fi
START=$(date +%s)

echo "== golden checksums ($(wc -w <<< "$GOLDEN_ITEMS") outputs)"
GOLDEN_FAIL=0
: > "$WORK/golden.txt"
if [ ! -f "$GOLDEN" ]; then
  echo "GOLDEN MISMATCH: $GOLDEN is missing (bench/run.sh record-golden writes it)"
  GOLDEN_FAIL=1
else
  # shellcheck disable=SC2086
  golden_runs $GOLDEN_ITEMS > "$WORK/golden.now"
  while read -r sum name; do
    if [ "$sum" = FAILED ]; then
      echo "GOLDEN MISMATCH: trevo failed on $name" | tee -a "$WORK/golden.txt"; GOLDEN_FAIL=1; continue
    fi
    expected=$(awk -v n="$name" '$2 == n {print $1}' "$GOLDEN")
    if [ -z "$expected" ]; then
      echo "GOLDEN MISMATCH: no expected checksum for $name" | tee -a "$WORK/golden.txt"; GOLDEN_FAIL=1
    elif [ "$expected" != "$sum" ]; then
      echo "GOLDEN MISMATCH: $name is $sum, expected $expected" | tee -a "$WORK/golden.txt"; GOLDEN_FAIL=1
    fi
  done < "$WORK/golden.now"
  checked=$(wc -l < "$WORK/golden.now")
  [ "$GOLDEN_FAIL" = 0 ] && echo "  all $checked checksums match" | tee -a "$WORK/golden.txt"
fi

: > "$WORK/times.tsv"
for c in "${REAL[@]}"; do
  prepare "$c" >&2
  echo "== $c: ${PAIR[$c]} (median of $REPEATS)"
  tools=("${TOOLS[@]}" floor)
  # every processor for LAST too; one thread for trevo's scaling on S. aureus
  extra=()
  case $c in
    COL-N315) extra=(last-P trevo-1); [ -n "${TREVO_BASELINE:-}" ] && extra+=(trevo-baseline-1) ;;
    DH1-MG1655|COLpieces-N315) extra=(last-P) ;;
    random-MG1655) tools=(); extra=(trevo last); [ -n "${TREVO_BASELINE:-}" ] && extra+=(trevo-baseline) ;;
  esac
  for t in "${extra[@]}"; do
    base=${t%-1}; base=${base%-P}  # kept in a partial run with the tool they go with
    if [ -z "${BENCH_ONLY:-}" ] || [[ " $BENCH_ONLY " == *" $base "* ]]; then tools+=("$t"); fi
  done
  for t in "${tools[@]}"; do measure "$c" "$t"; done
done

: > "$WORK/sens.jsonl"
SIM_TOOLS=("${TOOLS[@]}")
for i in "${IDENTITIES[@]}"; do
  c=sim$i; prepare "$c" >&2
  echo "== $c: 50 segments at $i % identity (seed $SEED)"
  for t in "${SIM_TOOLS[@]}"; do sensitivity "$c" "$t"; done
done

# ---- the report
{
  echo "mode=$MODE"
  echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "machine=$(uname -srm)"
  echo "cpu_model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "cpus=$(nproc --all)"
  echo "cpus_usable=$(nproc)"
  echo "memory=$(free -g | awk '/^Mem:/ {print $2 " GiB"}')"
  echo "ncpu=$NCPU"
  echo "trevo_threads=${TREVO_THREADS:-unset}"
  echo "repeats=$REPEATS"
  echo "seed=$SEED"
  echo "large_mb=$LARGE_MB"
  echo "trevo=trevo $("$TREVO" -v 2>&1 | head -1), commit $(git rev-parse --short HEAD 2>/dev/null)$(git diff --quiet HEAD -- src 2>/dev/null || echo ' (modified)')"
  [ -n "${TREVO_BASELINE:-}" ] && echo "trevo_baseline=$TREVO_BASELINE: $("$TREVO_BASELINE" -v 2>&1 | head -1)"
  echo "compiler=$(c++ --version | head -1)"
  for p in ncbi-blast+ lastz last-align minimap2; do echo "pkg_$p=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || echo missing)"; done
  echo "seconds=$(( $(date +%s) - START ))"
  for t in "${TOOLS[@]}" last-P floor; do echo "cmd_$t=$(tool_cmd "$t" | sed "s|\"$WORK/floor\"|floor|; s|\"$TREVO\"|trevo|; s|\"${TREVO_BASELINE:-/nonexistent}\"|trevo-baseline|")"; done
} > "$WORK/meta.env"
"$PY" bench/report.py "$WORK" "$OUT_MD" "$OUT_PNG" || { echo "bench: report failed" >&2; exit 1; }
echo "== wrote $OUT_MD and $OUT_PNG in $(( $(date +%s) - START )) s"
if [ "$GOLDEN_FAIL" != 0 ]; then
  echo "GOLDEN MISMATCH: trevo's output differs from bench/golden.sha256 (see above)"
  exit 1
fi
