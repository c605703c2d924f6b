#!/bin/bash
# How soon Ctrl-C stops a library search: REPEAT times for each of trevo.search,
# Target.search and Target.iter_search (the target loaded once), a SIGINT 0.5 s
# into a search of E. coli DH1 against MG1655 (seconds long) in one Python
# process, and the delay from the signal to the KeyboardInterrupt it raises,
# with the search after it working. The target: under 0.5 s. About 30 s.
#   bench/library_interrupt.sh [BUILD] [REPEAT]    (defaults: build, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
repeat=${2:-5}
data=${DATA:-$here/../../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$build/python/trevo/__init__.py" ] || { echo "build the module first: make python" >&2; exit 1; }
zcat "$data/DH1.fasta.gz" > "$work/DH1.fa"
zcat "$data/MG1655-K12.fasta.gz" > "$work/MG1655.fa"
PYTHONPATH="$build/python" /usr/bin/python3 - "$work/DH1.fa" "$work/MG1655.fa" "$repeat" "$here/../examples" <<'PY'
import os, signal, statistics, sys, threading, time, trevo
query, subject, repeat, examples = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
target = trevo.Target(subject)
paths = {
    "trevo.search": lambda: trevo.search(query, subject),
    "Target.search": lambda: target.search(query),
    "Target.iter_search": lambda: list(target.iter_search(query)),
}
print(f"| path | interrupts | median delay (s) | longest (s) | alignments of the search after |")
print(f"|---|---|---|---|---|")
for name, run in paths.items():
    delays = []
    for _ in range(repeat):
        sent = {}
        def interrupt():
            sent["at"] = time.monotonic()
            os.kill(os.getpid(), signal.SIGINT)
        timer = threading.Timer(0.5, interrupt)
        timer.start()
        try:
            run()
            print("the search ended before the interrupt")
        except KeyboardInterrupt:
            delays.append(time.monotonic() - sent["at"])
        timer.join()
    after = len(trevo.search(examples + "/dwv.fasta", examples + "/vdv1.fasta"))
    print(f"| {name} | {len(delays)} | {statistics.median(delays):.3f} | {max(delays):.3f} | {after} |", flush=True)
PY
