#!/usr/bin/env bash
# How trevo -l's memory grows with the query sequence, the second file and the
# threads, on the soft-masked 100 Mb pair of bench/genome/run.sh (a benchmark, not
# a test; about 15 min on 4 to 8 processors).  Each run is timed by GNU time under
# its own `ulimit -v`, and one line per run goes to DATA/growth/growth.tsv:
#   name  query_bases  query_file_bases  second_file_bases  threads  wall  user  sys  peak_kb
#
#   bench/genome/growth.sh [query|second|threads|all] [report]
#     query    --threads 1, prefixes of the longest first-file chromosome (PIECES Mb,
#              default "2.5 5 10") against the whole second genome
#     second   --threads 1, the smallest piece against two second-file chromosomes (about
#              a quarter of the genome), for the bytes per second-file base
#     threads  --part 1/8 (the longest chromosome against the whole second genome, both
#              files loaded whole, as a part of the 8-part split does) on THREAD_LIST
#              threads (default "1 2 4 8")
#     report   fits the lines of growth.tsv (least squares) and prints the bytes per
#              query base, per second-file base and per thread
# Environment: TREVO [build/trevo], DATA [bench/genome/data], CAP_KB (ulimit -v of a
# run) [4000000], JOBS (query runs side by side) [3].
set -uo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
TREVO=$(realpath "${TREVO:-build/trevo}")
DATA=$(cd "${DATA:-bench/genome/data}" && pwd)
P=$DATA/g100_seed1
[ -f "${P}_a.soft.fa" ] || { echo "growth: ${P}_a.soft.fa missing: run SIZES=100 bench/genome/run.sh first" >&2; exit 1; }
W=$DATA/growth
mkdir -p "$W"
CAP_KB=${CAP_KB:-4000000}
JOBS=${JOBS:-3}
PIECES=${PIECES:-2.5 5 10}
THREAD_LIST=${THREAD_LIST:-1 2 4 8}
TSV=$W/growth.tsv
TREVO_ID="trevo $("$TREVO" -v 2>&1 | head -1 | sed 's/^version //') sha256:$(sha256sum "$TREVO" | cut -c1-12)"

# a FASTA of chosen sequences, or of a prefix of one: cut.py OUT FILE NAME[:BASES]...
cut_fasta() {
  python3 - "$@" <<'EOF'
import sys
out, src, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
want = {}
for w in wanted:
    name, _, n = w.partition(":")
    want[name] = int(float(n)) if n else None
seqs, name, buf = {}, None, []
for line in open(src):
    if line.startswith(">"):
        if name in want:
            seqs[name] = "".join(buf)
        name, buf = line[1:].split()[0], []
    elif name in want:
        buf.append(line.strip())
if name in want:
    seqs[name] = "".join(buf)
with open(out, "w") as f:
    for w in wanted:
        name = w.partition(":")[0]
        s = seqs[name][: want[name]] if want[name] else seqs[name]
        f.write(">%s\n" % name)
        for i in range(0, len(s), 60):
            f.write(s[i:i + 60] + "\n")
EOF
}
bases() { grep -v '>' "$1" | tr -d '\n' | wc -c; }

# one timed, capped run: name query_bases query_file second_file threads args...
run() {
  local name=$1 qb=$2 qf=$3 sf=$4 t=$5; shift 5
  local d=$W/$name
  mkdir -p "$d"
  ( ulimit -v "$CAP_KB"; /usr/bin/time -f "%e %U %S %M" -o "$d/time" \
      "$TREVO" -l "$qf" "$sf" -d 2 --threads "$t" "$@" > "$d/out" 2> "$d/err" )
  local rc=$?
  if [ $rc != 0 ]; then echo "growth: $name failed (status $rc): $(tail -2 "$d/err")" >&2; return; fi
  read -r wall user sys kb < "$d/time"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$qb" "$(bases "$qf")" "$(bases "$sf")" "$t" "$wall" "$user" "$sys" "$kb" >> "$TSV"
  echo "  $name: wall $wall s, CPU $(awk -v u="$user" -v s="$sys" "BEGIN {print u + s}") s, peak $((kb / 1024)) MB"
  rm -f "$d/out"
}

LONGEST=$(awk '/^>/ {if (n) print l, n; n = substr($1, 2); l = 0; next} {l += length($0)} END {print l, n}' "${P}_a.soft.fa" | sort -n | tail -1 | cut -d' ' -f2)
[ -f "$TSV" ] || printf 'name\tquery_bases\tquery_file_bases\tsecond_file_bases\tthreads\twall\tuser\tsys\tpeak_kb\n' > "$TSV"
echo "# $TREVO_ID, $(date -u '+%Y-%m-%d %H:%M UTC'), cap ${CAP_KB} kB a run" >> "$W/runs.log"

for what in "${@:-all}"; do
  case $what in
    query|all)
      pids=()
      for mb in $PIECES; do
        n=$(python3 -c "print(int($mb * 1e6))")
        cut_fasta "$W/q$mb.fa" "${P}_a.soft.fa" "$LONGEST:$n"
        run "query-$mb" "$n" "$W/q$mb.fa" "${P}_b.soft.fa" 1 &
        pids+=($!)
        if [ ${#pids[@]} -ge "$JOBS" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
      done
      wait ;;&
    second|all)
      mb=${PIECES%% *}; n=$(python3 -c "print(int($mb * 1e6))")
      [ -f "$W/q$mb.fa" ] || cut_fasta "$W/q$mb.fa" "${P}_a.soft.fa" "$LONGEST:$n"
      bnames=$(grep '>' "${P}_b.soft.fa" | sed -n '2,3s/^>\([^ ]*\).*/\1/p')
      cut_fasta "$W/b_two.fa" "${P}_b.soft.fa" $bnames
      run "second-$mb" "$n" "$W/q$mb.fa" "$W/b_two.fa" 1 ;;&
    threads|all)
      qb=$(awk -v n="$LONGEST" '/^>/ {on = substr($1, 2) == n; next} on {l += length($0)} END {print l}' "${P}_a.soft.fa")
      for t in $THREAD_LIST; do run "part1of8-t$t" "$qb" "${P}_a.soft.fa" "${P}_b.soft.fa" "$t" --part 1/8 -o /dev/null; done ;;&
    report) ;;
    query|second|threads|all) ;;
    *) echo "usage: bench/genome/growth.sh [query|second|threads|all] [report]" >&2; exit 2 ;;
  esac
done

python3 - "$TSV" <<'EOF'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
def fit(xs, ys):
    n = len(xs); mx = sum(xs) / n; my = sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
    return b, my - b * mx
print("%-16s %12s %10s %10s %3s %8s %8s %9s" % ("run", "query seq", "1st file", "2nd file", "thr", "wall s", "CPU s", "peak MB"))
for r in rows:
    print("%-16s %12s %10s %10s %3s %8s %8.1f %9.0f" % (r["name"], r["query_bases"], r["query_file_bases"], r["second_file_bases"],
          r["threads"], r["wall"], float(r["user"]) + float(r["sys"]), int(r["peak_kb"]) / 1024))
q = [r for r in rows if r["name"].startswith("query-")]
if len(q) >= 2:
    b, a = fit([int(r["query_bases"]) for r in q], [int(r["peak_kb"]) * 1024 for r in q])
    print("one thread: %.1f bytes per query base, %.0f MB at none (against the whole second genome)" % (b, a / 2**20))
s = [r for r in rows if r["name"].startswith("second-")]
if s and q:
    same = [r for r in q if r["query_bases"] == s[0]["query_bases"]]
    if same:
        d = int(same[0]["peak_kb"]) - int(s[0]["peak_kb"])
        db = int(same[0]["second_file_bases"]) - int(s[0]["second_file_bases"])
        print("%.2f bytes per second-file base" % (d * 1024 / db))
t = [r for r in rows if r["name"].startswith("part1of8-t")]
if len(t) >= 2:
    b, a = fit([int(r["threads"]) for r in t], [int(r["peak_kb"]) * 1024 for r in t])
    print("part 1/8: %.0f MB per thread, %.0f MB at one thread" % (b / 2**20, (a + b) / 2**20))
EOF
