#!/usr/bin/env bash
# Installs the build into a scratch prefix as `make install PREFIX=...` does,
# builds the C++ example against it by the lines the documentation gives (the
# pkg-config rpath line, and LD_LIBRARY_PATH without it), checks it finds the
# command line's alignments, and imports the Python package from the path
# `make python-install` states, when the module is built.
set -euo pipefail
build=$1 source=$2 compiler=$3
prefix=$(mktemp -d /tmp/trevo-install-XXXXXX)
# the install's list of files is what `make uninstall` removes: the user's is put back
manifests=("$build/install_manifest.txt" "$build/install_manifest_python.txt")
for m in "${manifests[@]}"; do [ -f "$m" ] && cp "$m" "$prefix.${m##*/}"; done
restore() {
  for m in "${manifests[@]}"; do
    if [ -f "$prefix.${m##*/}" ]; then mv "$prefix.${m##*/}" "$m"; else rm -f "$m"; fi
  done
  rm -rf "$prefix"
}
trap restore EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
example="$source/examples/library_search.cpp"
# with the rpath: runs as it is
"$compiler" -std=c++17 -Wall -Wextra -Werror "$example" $(pkg-config --cflags --libs trevo) \
  -Wl,-rpath,"$(pkg-config --variable=libdir trevo)" -o "$prefix/library_search"
"$prefix/library_search" "$source/examples/dwv.fasta" "$source/examples/vdv1.fasta" -E 1e-5 >"$prefix/library.txt"
"$prefix/bin/trevo" -d 2 -E 1e-5 "$source/examples/dwv.fasta" "$source/examples/vdv1.fasta" 2>/dev/null |
  grep -v '^#' >"$prefix/command_line.txt"
# the same alignments: the query's 1-based ends of -d 2 against the library's 0-based start and end
diff <(awk -F'\t' '{print $2 + 1, $3}' "$prefix/library.txt") <(awk -F'\t' '{print $7, $8}' "$prefix/command_line.txt")
[ -s "$prefix/library.txt" ]
# without it: found through LD_LIBRARY_PATH
"$compiler" -std=c++17 "$example" $(pkg-config --cflags --libs trevo) -o "$prefix/library_search_plain"
LD_LIBRARY_PATH="$prefix/lib" "$prefix/library_search_plain" "$source/examples/dwv.fasta" \
  "$source/examples/vdv1.fasta" -E 1e-5 | cmp - "$prefix/library.txt"
echo "installed library: $(wc -l <"$prefix/library.txt") alignments, as the command line"
if [ -f "$build/python/trevo/__init__.py" ] && ls "$build"/python/trevo/_trevo*.so >/dev/null 2>&1; then
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  cmake --install "$build" --prefix "$prefix" --component python >/dev/null
  site="$prefix/lib/python$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/site-packages"
  (cd "$prefix" && PYTHONPATH="$site" "$python" -c \
    'import sys, trevo; assert trevo.__file__.startswith(sys.argv[1]), trevo.__file__; print("installed module:", trevo.__version__, len(trevo.search(sys.argv[2], sys.argv[3], E=1e-5)), "alignments")' \
    "$site" "$source/examples/dwv.fasta" "$source/examples/vdv1.fasta")
fi
