#!/usr/bin/env bash
# Wall time and peak memory of trevo on real genome pairs, with the peers measured
# in the same run on the same inputs. Usage: bench/run.sh [data-dir] [repeats]
set -uo pipefail
cd "$(dirname "$0")/.."
DATA=${1:-../shared/data}
REPEATS=${2:-3}
WORK=$(mktemp -d /tmp/trevo-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
make -s build >/dev/null

for f in dwv vdv1 DH1 MG1655-K12; do
  [ -f "$WORK/$f.fa" ] || zcat "$DATA/$f.fasta.gz" > "$WORK/$f.fa"
done

# measure NAME CMD...: prints the median wall seconds and the peak RSS (MB) of REPEATS runs
measure() {
  local name=$1; shift
  local times=() mem=0
  for _ in $(seq "$REPEATS"); do
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >"$WORK/out" 2>"$WORK/err" || { echo "$name: failed"; tail -3 "$WORK/err"; return 1; }
    read -r t m < "$WORK/time"
    times+=("$t"); [ "$m" -gt "$mem" ] && mem=$m
  done
  local med
  med=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-28s %8.2fs %8.1f MB %8d lines\n' "$name" "$med" "$(echo "$mem/1024" | bc -l)" "$(wc -l < "$WORK/out")"
  echo "$med" > "$WORK/$name.t"
}

# ratio A B: wall time of A over wall time of B (times below the clock's 0.01 s resolution say so)
ratio() {
  [ -f "$WORK/$1.t" ] && [ -f "$WORK/$2.t" ] || return 0
  local a b; a=$(cat "$WORK/$1.t"); b=$(cat "$WORK/$2.t")
  if [ "$(echo "$b > 0" | bc)" -eq 1 ]; then
    printf '  %s / %s = %.2f\n' "$1" "$2" "$(echo "$a / $b" | bc -l)"
  else
    printf '  %s / %s: both below 0.01 s\n' "$1" "$2"
  fi
}

for pair in "dwv vdv1" "DH1 MG1655-K12"; do
  set -- $pair
  a=$WORK/$1.fa; b=$WORK/$2.fa
  echo "== $1 vs $2 (median of $REPEATS)"
  measure trevo build/trevo "$a" "$b" -d 2
  if command -v blastn >/dev/null; then
    measure blastn blastn -query "$a" -subject "$b" -outfmt 6 -evalue 10; ratio trevo blastn
    # word size 11: the sensitivity class trevo's default seeds aim at
    measure blastn-w11 blastn -task blastn -query "$a" -subject "$b" -outfmt 6 -evalue 10; ratio trevo blastn-w11
  fi
  if command -v lastz >/dev/null; then measure lastz lastz "$a" "$b" --format=general; ratio trevo lastz; fi
  if command -v minimap2 >/dev/null; then measure minimap2 minimap2 -c "$b" "$a"; ratio trevo minimap2; fi
  rm -f "$WORK"/*.t
done
