#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the C++ example against it
# through pkg-config alone, and checks it finds the command line's alignments.
set -euo pipefail
build=$1 source=$2 compiler=$3
prefix=$(mktemp -d /tmp/trevo-install-XXXXXX)
# the install's list of files is what `make uninstall` removes: the user's is put back
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp "$manifest" "$prefix.manifest"
restore() {
  if [ -f "$prefix.manifest" ]; then mv "$prefix.manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$prefix"
}
trap restore EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir=$(pkg-config --variable=libdir trevo)
"$compiler" -std=c++17 -Wall -Wextra -Werror "$source/examples/library_search.cpp" $(pkg-config --cflags --libs trevo) \
  -Wl,-rpath,"$libdir" -o "$prefix/library_search"
"$prefix/library_search" "$source/examples/dwv.fasta" "$source/examples/vdv1.fasta" -E 1e-5 >"$prefix/library.txt"
"$prefix/bin/trevo" -d 2 -E 1e-5 "$source/examples/dwv.fasta" "$source/examples/vdv1.fasta" 2>/dev/null |
  grep -v '^#' >"$prefix/command_line.txt"
# the same alignments: the query's 1-based ends of -d 2 against the library's 0-based start and end
diff <(awk -F'\t' '{print $2 + 1, $3}' "$prefix/library.txt") <(awk -F'\t' '{print $7, $8}' "$prefix/command_line.txt")
[ -s "$prefix/library.txt" ]
echo "installed library: $(wc -l <"$prefix/library.txt") alignments, as the command line"
