#!/usr/bin/env bash
# Installs what the fuzz targets need (clang and its libFuzzer and sanitizer
# runtimes, from Debian's packages). Not part of the regular build or `make test`.
set -euo pipefail

probe() {
    local dir
    dir=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/p.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$dir/p.cpp" -o "$dir/p" >/dev/null 2>&1
    local rc=$?
    rm -rf "$dir"
    return $rc
}

if command -v clang++ >/dev/null 2>&1 && probe; then
    exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends clang libclang-rt-14-dev zlib1g-dev cmake
probe || { echo "fuzz/setup.sh: clang++ cannot build a libFuzzer target" >&2; exit 1; }
