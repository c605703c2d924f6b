#!/bin/bash
# The library's processor cap: CPU (user + sys) over wall time of one library
# search of DH1 against MG1655 (-E 1e-10) per thread count, from Python
# (trevo.search(..., threads=N)) and from C++ (examples/library_search.cpp with
# --threads N), beside the command line's, measured with GNU time. Targets:
# threads=1 at most 1.05 CPUs, threads=N at most N. About 3 minutes on 4 idle
# processors.
#   bench/library_threads.sh [BUILD] [COUNTS]    (defaults: build, "1 4")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
counts=${2:-"1 4"}
data=${DATA:-$here/../../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 1; }
zcat "$data/DH1.fasta.gz" > "$work/DH1.fa"
zcat "$data/MG1655-K12.fasta.gz" > "$work/MG1655.fa"
c++ -std=c++17 -O2 "$here/../examples/library_search.cpp" -I"$here/../include" -L"$build" -ltrevo \
    -Wl,-rpath,"$build" -o "$work/library_search"
python=${PYTHON:-/usr/bin/python3}

measure() {  # label, threads, command...
    local label=$1 n=$2
    shift 2
    /usr/bin/time -f '%e %U %S' -o "$work/t" "$@" > /dev/null 2>&1
    read -r wall user sys < "$work/t"
    awk -v l="$label" -v n="$n" -v w="$wall" -v u="$user" -v s="$sys" \
        'BEGIN {c = (u + s) / w; printf "| %s | %s | %.1f | %.1f | %.2f | %s |\n", l, n, w, u + s, c, (c <= (n == 1 ? 1.05 : n)) ? "within" : "OVER"}'
}

printf '| search | threads | wall (s) | CPU = user + sys (s) | CPUs | cap |\n|---|---|---|---|---|---|\n'
for n in $counts; do
    measure "command line" "$n" "$build/trevo" "$work/DH1.fa" "$work/MG1655.fa" -E 1e-10 --threads "$n"
    measure "C++ library" "$n" "$work/library_search" "$work/DH1.fa" "$work/MG1655.fa" -E 1e-10 --threads "$n"
    measure "Python library" "$n" env PYTHONPATH="$build/python" "$python" -c \
        "import trevo, sys; trevo.search(sys.argv[1], sys.argv[2], threads=int(sys.argv[3]), E=1e-10)" \
        "$work/DH1.fa" "$work/MG1655.fa" "$n"
done
