#!/usr/bin/env bash
# Many query sequences against a genome: genes, reads and contig pieces, each
# case timed for trevo with the query file first and with the files swapped, and
# for the peers (each with its indexing), on every processor; also many tiny
# sequences as the first and as the second file against the same bases in one
# sequence. Every tool is a whole process under GNU time; medians of REPEATS.
#
#   bench/many_queries.sh full    every case (about 15 minutes) -> the section
#                                 "Many query sequences" of bench/RESULTS.md
#   bench/many_queries.sh quick   small cases (about a minute)  -> bench/RESULTS-many-quick.md
#
# Environment: DATA (genomes, default ../shared/data), REPEATS (default 3; the
# 20 000 genes BIG_REPEATS, default 1),
# TREVO (binary, default build/trevo, built), NCPU (processors for the "-P N"
# runs, default nproc), SEED (the genes' and reads' draw, default 19),
# TREVO_BASELINE (an older binary, measured once beside trevo on the cases it
# finishes in minutes), MANY_CASES and MANY_TOOLS (only those cases and tools).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
MODE=${1:-full}
case $MODE in full|quick) ;; *) echo "usage: bench/many_queries.sh [full|quick]" >&2; exit 2 ;; esac
DATA=$(cd "${DATA:-../shared/data}" && pwd) || { echo "bench: no data directory" >&2; exit 1; }
REPEATS=${REPEATS:-3}
SEED=${SEED:-19}
NCPU=${NCPU:-$(nproc)}
if [ -z "${TREVO:-}" ]; then
  make -s build >/dev/null || { echo "bench: build failed" >&2; exit 1; }
  TREVO=$ROOT/build/trevo
fi
TREVO=$(realpath "$TREVO")
PY=python3
for tool in /usr/bin/time "$PY"; do
  command -v "$tool" >/dev/null || { echo "bench: $tool missing (bench/setup.sh installs it)" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/trevo-many-XXXXXX)
trap '[ "${BENCH_KEEP:-0}" = 1 ] && echo "bench: kept $WORK" || rm -rf "$WORK"' EXIT
D=$WORK/data
mkdir -p "$D" "$WORK/db" "$WORK/out"

genome() { [ -f "$D/$1.fa" ] || zcat "$DATA/$1.fasta.gz" > "$D/$1.fa"; }
# draw NAME KIND COUNT: genes (0.6-1.5 kb) or reads (150 bp, FASTQ, also as FASTA
# for the tools that want it) cut from DH1 with a fixed seed; contig pieces of COL;
# tiny random sequences and the same bases joined in one sequence
draw() {
  "$PY" - "$D" "$1" "$2" "$SEED" <<'EOF'
import random, sys
d, kind, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def genome(name):
    return "".join(l.strip() for l in open(f"{d}/{name}.fa") if not l.startswith(">"))
r = random.Random(seed * 1000003 + count)
if kind == "genes":
    g = genome("DH1")
    with open(f"{d}/genes{count}.fa", "w") as f:
        for i in range(count):
            n = r.randint(600, 1500); s = r.randint(0, len(g) - n)
            f.write(f">gene_{i + 1} DH1:{s + 1}-{s + n}\n{g[s:s + n]}\n")
elif kind == "reads":
    g = genome("DH1")
    with open(f"{d}/reads{count}.fq", "w") as fq, open(f"{d}/reads{count}.fa", "w") as fa:
        for i in range(count):
            s = r.randint(0, len(g) - 150); read = g[s:s + 150]
            fq.write(f"@read_{i + 1}\n{read}\n+\n{'I' * 150}\n")
            fa.write(f">read_{i + 1}\n{read}\n")
elif kind == "pieces":
    g = genome("COL")
    with open(f"{d}/pieces.fa", "w") as f:
        for n, i in enumerate(range(0, len(g), 50000), 1):
            f.write(f">COL_piece_{n:03d}\n{g[i:i + 50000]}\n")
elif kind == "tiny":
    # count sequences of 20 bp, the same bases in one sequence, and a random
    # sequence of 50 kb for them to be compared with
    seqs = ["".join(r.choice("ACGT") for _ in range(20)) for _ in range(count)]
    with open(f"{d}/tiny{count}.fa", "w") as f:
        f.writelines(f">t{i + 1}\n{s}\n" for i, s in enumerate(seqs))
    with open(f"{d}/tiny{count}-joined.fa", "w") as f:
        f.write(">joined\n" + "".join(seqs) + "\n")
    with open(f"{d}/random50k.fa", "w") as f:
        f.write(">random50k\n" + "".join(r.choice("ACGT") for _ in range(50000)) + "\n")
EOF
}

# tool_cmd TOOL: the command line, with $A the query file and $B the genome (the
# file every peer indexes), $Q the query as FASTA, $DB an empty directory
tool_cmd() {
  case $1 in
    trevo) echo "\"$TREVO\" \$A \$B -d 2" ;;
    trevo-1) echo "TREVO_THREADS=1 \"$TREVO\" \$A \$B -d 2" ;;
    trevo-swapped) echo "\"$TREVO\" \$B \$A -d 2" ;;
    trevo-swapped-1) echo "TREVO_THREADS=1 \"$TREVO\" \$B \$A -d 2" ;;
    trevo-baseline) echo "\"$TREVO_BASELINE\" \$A \$B -d 2" ;;
    last-1) echo "lastdb -P1 \$DB/l \$B && lastal -P1 -Q0 -f TAB \$DB/l \$Q" ;;
    last-P) echo "lastdb -P$NCPU \$DB/l \$B && lastal -P$NCPU -Q0 -f TAB \$DB/l \$Q" ;;
    blastn-P|megablast-P)
      local task=blastn; [ "$1" = megablast-P ] && task=megablast
      echo "makeblastdb -in \$B -dbtype nucl -out \$DB/b >/dev/null && blastn -task $task -db \$DB/b -query \$Q -outfmt 6 -num_threads $NCPU" ;;
    minimap2-P) echo "minimap2 -t $NCPU \$MM \$B \$Q" ;;
  esac
}

run_once() {  # case tool -> "wall cpu rss_kb", or nothing when the tool failed
  local c=$1 t=$2 cmd
  cmd=$(tool_cmd "$t")
  rm -rf "$WORK/db"/*
  if ! (cd "$D" && A=${QUERY[$c]} B=${TARGET[$c]} Q=${QFASTA[$c]} MM=${MMX[$c]} DB=$WORK/db \
        /usr/bin/time -f "%e %U %S %M" -o "$WORK/time" bash -c "$cmd" > "$WORK/out/$c.$t" 2> "$WORK/out/$c.$t.err"); then
    echo "bench: $t on $c failed:" >&2; tail -3 "$WORK/out/$c.$t.err" >&2
    return 1
  fi
  tail -1 "$WORK/time" | awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}'
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {  # case tool: medians into times.tsv
  local c=$1 t=$2 r line w u m walls=() cpus=() rsss=()
  for r in $(seq "$REPEATS"); do
    line=$(run_once "$c" "$t") || { printf '%s\t%s\tfailed\n' "$c" "$t" >> "$WORK/times.tsv"; return; }
    read -r w u m <<< "$line"; walls+=("$w"); cpus+=("$u"); rsss+=("$m")
  done
  w=$(printf '%s\n' "${walls[@]}" | median); u=$(printf '%s\n' "${cpus[@]}" | median)
  m=$(printf '%s\n' "${rsss[@]}" | median)
  printf '%s\t%s\t%s\t%s\t%s\n' "$c" "$t" "$w" "$u" "$m" >> "$WORK/times.tsv"
  printf '  %-16s wall %7.2f s  cpu %7.2f s  rss %7.1f MB\n' "$t" "$w" "$u" "$(echo "$m/1024" | bc -l)"
}

declare -A QUERY TARGET QFASTA MMX
add_case() { QUERY[$1]=$2; TARGET[$1]=$3; QFASTA[$1]=${4:-$2}; MMX[$1]=${5:-"-x asm20 -c"}; CASES+=("$1"); }
CASES=()
genome DH1; genome MG1655-K12; genome COL; genome N315
if [ "$MODE" = full ]; then
  GENES="1000 20000"; READS="2000 10000"; TINY=1000000
else
  GENES="200"; READS="500"; TINY=20000
fi
for n in $GENES; do draw genes "$n"; add_case "genes$n" "genes$n.fa" MG1655-K12.fa; done
for n in $READS; do draw reads "$n"; add_case "reads$n" "reads$n.fq" MG1655-K12.fa "reads$n.fa" "-x sr"; done
[ "$MODE" = full ] && { draw pieces 0; add_case pieces pieces.fa N315.fa; }
draw tiny "$TINY"
add_case "tiny-first" "tiny$TINY.fa" random50k.fa
add_case "joined-first" "tiny$TINY-joined.fa" random50k.fa
add_case "tiny-second" random50k.fa "tiny$TINY.fa"
add_case "joined-second" random50k.fa "tiny$TINY-joined.fa"

: > "$WORK/times.tsv"
for c in "${CASES[@]}"; do
  echo "== $c: ${QUERY[$c]} against ${TARGET[$c]}"
  case $c in
    tiny-*|joined-*) tools="trevo trevo-1" ;;
    reads*) tools="trevo trevo-1 trevo-swapped trevo-swapped-1 last-1 last-P megablast-P minimap2-P" ;;
    pieces) tools="trevo trevo-1 last-1 last-P" ;;
    *) tools="trevo trevo-1 trevo-swapped trevo-swapped-1 last-1 last-P blastn-P megablast-P minimap2-P" ;;
  esac
  # 20 000 genes show how the cost grows: once each, on every processor (blastn
  # -task blastn there takes far longer than the rest of the bench)
  reps=$REPEATS
  [ "$c" = genes20000 ] && { tools="trevo trevo-swapped last-P megablast-P minimap2-P"; reps=${BIG_REPEATS:-1}; }
  # an older binary beside, once, where it finishes in minutes
  if [ -n "${TREVO_BASELINE:-}" ]; then
    case $c in genes1000|reads2000|pieces|tiny-second|joined-*) tools="$tools trevo-baseline" ;; esac
  fi
  case " ${MANY_CASES:-$c} " in *" $c "*) ;; *) continue ;; esac
  for t in ${MANY_TOOLS:-$tools}; do REPEATS=$reps measure "$c" "$t"; done
done

# a run of some cases or tools only writes its own file
if [ -n "${MANY_CASES:-}${MANY_TOOLS:-}" ]; then OUT=$ROOT/bench/RESULTS-many-partial.md
elif [ "$MODE" = full ]; then OUT=$WORK/section.md; else OUT=$ROOT/bench/RESULTS-many-quick.md; fi
"$PY" - "$WORK/times.tsv" "$NCPU" "$MODE" "$(nproc)" > "$OUT" <<'EOF'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    if len(f) == 5:
        rows[(f[0], f[1])] = (float(f[2]), float(f[3]), float(f[4]) / 1024)
ncpu, mode, nproc = sys.argv[2], sys.argv[3], sys.argv[4]
def get(c, t): return rows.get((c, t))
def ratio(a, b, i):
    return f"{a[i] / b[i]:.2f}" if a and b and b[i] > 0 else "-"
print("## Many query sequences" + (" (quick)" if mode == "quick" else ""))
print()
print(f"bench/many_queries.sh {mode}, {nproc} processors; trevo on all of them unless `-1` (TREVO_THREADS=1), the peers with "
      f"`-P {ncpu}` / `-num_threads {ncpu}` / `-t {ncpu}` unless `-1`; each tool's time includes its indexing; medians.")
print()
print("| case | tool | wall s | cpu s | peak RSS MB |")
print("|---|---|---:|---:|---:|")
cases = []
for (c, t) in rows:
    if c not in cases: cases.append(c)
for c in cases:
    for (cc, t), v in rows.items():
        if cc == c: print(f"| {c} | {t} | {v[0]:.2f} | {v[1]:.2f} | {v[2]:.1f} |")
print()
print("| case | figure | ratio |")
print("|---|---|---:|")
for c in cases:
    tv, sw, lp = get(c, "trevo"), get(c, "trevo-swapped"), get(c, "last-P")
    bl = get(c, "trevo-baseline")
    if bl and tv:
        print(f"| {c} | wall, trevo / the baseline binary | {ratio(tv, bl, 0)} |")
        print(f"| {c} | CPU, trevo / the baseline binary | {ratio(tv, bl, 1)} |")
    t1, sw1, l1 = get(c, "trevo-1"), get(c, "trevo-swapped-1"), get(c, "last-1")
    if sw: print(f"| {c} | CPU, query first / swapped (all processors) | {ratio(tv, sw, 1)} |")
    if sw1: print(f"| {c} | CPU, query first / swapped (one thread) | {ratio(t1, sw1, 1)} |")
    if lp: print(f"| {c} | wall, trevo / LAST -P{ncpu} | {ratio(tv, lp, 0)} |")
    if l1: print(f"| {c} | CPU, trevo one thread / LAST -P1 | {ratio(t1, l1, 1)} |")
    if lp: print(f"| {c} | peak RSS, trevo / LAST -P{ncpu} | {ratio(tv, lp, 2)} |")
for side in ("first", "second"):
    a, b = get(f"tiny-{side}", "trevo"), get(f"joined-{side}", "trevo")
    a1, b1 = get(f"tiny-{side}", "trevo-1"), get(f"joined-{side}", "trevo-1")
    if a and b:
        print(f"| tiny sequences as the {side} file | wall / the same bases in one sequence | {ratio(a, b, 0)} |")
        print(f"| tiny sequences as the {side} file | CPU / the same bases in one sequence | {ratio(a, b, 1)} |")
    if a1 and b1:
        print(f"| tiny sequences as the {side} file, one thread | CPU / the same bases in one sequence | {ratio(a1, b1, 1)} |")
reads = sorted((int(c[5:]), c) for c in cases if c.startswith("reads"))
if len(reads) >= 2:
    (n0, c0), (n1, c1) = reads[0], reads[-1]
    for t, i, what in (("trevo", 0, "wall"), ("trevo-1", 1, "CPU")):
        a, b = get(c0, t), get(c1, t)
        if a and b:
            print(f"| reads {n0} to {n1} | {what} ({t}) per 1000 more reads, s | {(b[i] - a[i]) / (n1 - n0) * 1000:.3f} |")
EOF
if [ "$OUT" = "$WORK/section.md" ]; then
  # the section replaces the one of the last full run in bench/RESULTS.md
  "$PY" - "$ROOT/bench/RESULTS.md" "$OUT" <<'EOF'
import sys
path, section = sys.argv[1], open(sys.argv[2]).read()
start, end = "<!-- many-queries -->", "<!-- /many-queries -->"
try:
    text = open(path).read()
except FileNotFoundError:
    text = ""
block = f"{start}\n{section}{end}\n"
if start in text and end in text:
    text = text[:text.index(start)] + block + text[text.index(end) + len(end) + 1:]
else:
    text = text.rstrip("\n") + "\n\n" + block
open(path, "w").write(text)
EOF
  echo "bench: wrote the many-queries section of bench/RESULTS.md"
else
  echo "bench: wrote ${OUT#"$ROOT"/}"
fi
