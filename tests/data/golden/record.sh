#!/usr/bin/env bash
# Writes the expected files of the golden-output test from the binary given
# (default build/trevo). Only for an issue that changes the specified output on
# purpose: a difference is otherwise a bug to fix, not an expectation to rewrite.
set -euo pipefail
cd "$(dirname "$0")"
BIN=$(realpath "${1:-../../../build/trevo}")
grep -v '^#' cases.txt | while IFS=$'\t' read -r name args; do
  # shellcheck disable=SC2086
  "$BIN" $args >"expected/$name.out" 2>"expected/$name.err.raw" || { echo "$name failed" >&2; exit 1; }
  grep -v -e 'cpu-time' -e 'real-time' "expected/$name.err.raw" >"expected/$name.err"
  rm "expected/$name.err.raw"
done
