#!/usr/bin/env bash
# Installs what the benchmark needs from Debian's packages (never needed by `make test`):
# the peer aligners, GNU time for CPU and peak memory, matplotlib for the plot, and Pillow
# for the plot of the eukaryote-like benchmark (bench/genome/run.sh).
set -euo pipefail
PACKAGES=(ncbi-blast+ lastz last-align minimap2 time python3-matplotlib python3-pil)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "bench/setup.sh: all of ${PACKAGES[*]} already installed"
  exit 0
fi
command -v apt-get >/dev/null || { echo "bench/setup.sh: needs apt-get to install ${missing[*]}" >&2; exit 1; }
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "bench/setup.sh: installing ${missing[*]}"
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
