#!/bin/bash
# Memory of a host that runs library searches one after another: the resident
# size (RSS) and the bytes the allocator has handed out, after 100 and after
# SEARCHES searches in one Python process, on the two viruses and on 200 genes of
# E. coli DH1 against the Varroa destructor virus. The target: within 2 MB of the
# size after 100 searches. About 20 s for the viruses and 1 min for the genes
# with the default 2 000 searches.
#   bench/library_memory.sh [BUILD] [SEARCHES]    (defaults: build, 2000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
searches=${2:-2000}
data=${DATA:-$here/../../shared/data}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$build/python/trevo/__init__.py" ] || { echo "build the module first: make python" >&2; exit 1; }
# 200 stretches of 1 kb, 20 kb apart, as genes
zcat "$data/DH1.fasta.gz" | /usr/bin/python3 -c '
import sys
seq = "".join(l.strip() for l in sys.stdin if not l.startswith(">"))
for i in range(200):
    print(f">g{i}\n{seq[i * 20000:i * 20000 + 1000]}")' > "$work/genes.fa"

PYTHONPATH="$build/python" /usr/bin/python3 - "$searches" "$here/../examples" "$work/genes.fa" <<'EOF'
import ctypes, sys, time, trevo

class MallInfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]

libc = ctypes.CDLL("libc.so.6")
libc.mallinfo2.restype = MallInfo2

def sizes():
    with open("/proc/self/statm") as f:
        rss = int(f.read().split()[1]) * 4096
    m = libc.mallinfo2()
    return rss / 1e6, (m.uordblks + m.hblkhd) / 1e6

searches = int(sys.argv[1])
examples, genes = sys.argv[2], sys.argv[3]
pairs = [("viruses (dwv against vdv1)", examples + "/dwv.fasta", examples + "/vdv1.fasta"),
         ("200 genes of DH1 against vdv1", genes, examples + "/vdv1.fasta")]
print(f"| searches of | RSS after 100 (MB) | RSS after {searches} (MB) | difference (MB) "
      f"| in use after 100 (MB) | in use after {searches} (MB) | CPU per search (ms) |")
print("|---|---|---|---|---|---|---|")
for what, query, subject in pairs:
    start = time.process_time()
    for i in range(searches):
        trevo.search(query, subject)
        if i + 1 == 100:
            rss100, used100 = sizes()
    rss, used = sizes()
    cpu = (time.process_time() - start) / searches * 1000
    print(f"| {what} | {rss100:.1f} | {rss:.1f} | {rss - rss100:+.1f} | {used100:.2f} | {used:.2f} | {cpu:.1f} |",
          flush=True)
EOF
