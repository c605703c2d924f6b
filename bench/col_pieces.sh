#!/usr/bin/env bash
# S. aureus COL cut into 50 kb pieces, each named after its start: the
# multi-sequence genome of the split-run measurements.
#   usage: bench/col_pieces.sh DATA-DIR > pieces.fa
set -euo pipefail
zcat "$1/COL.fasta.gz" | awk '
    /^>/ { next }
    { seq = seq $0 }
    END { for (i = 1; i <= length(seq); i += 50000) { printf ">COL_%d\n", i - 1; s = substr(seq, i, 50000);
          for (j = 1; j <= length(s); j += 60) print substr(s, j, 60) } }'
