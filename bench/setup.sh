#!/usr/bin/env bash
# Installs the peer aligners the benchmark compares against (never needed by `make test`).
set -euo pipefail
if command -v apt-get >/dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y --no-install-recommends ncbi-blast+ lastz minimap2 last-align time
fi
