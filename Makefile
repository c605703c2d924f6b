# Thin wrapper over CMake: `make`, `make demo`, `make test`, `make install`,
# `make uninstall`, `make python`, `make python-install`, `make check-sanitize` (`check-asan`, `check-tsan`), `make check-clang`, `make format`,
# `make format-check`, `make fuzz`, `make bench`, `make bench-quick`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
PREFIX ?= /usr/local
# Extra configure arguments for every build, e.g. CMAKE_ARGS=-DTREVO_WERROR=ON (CI).
CMAKE_ARGS ?=
CLANG_FORMAT ?= clang-format
# The C++ sources the formatter keeps (the tests' hand-laid case tables are left as written).
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'include/*.h' 'python/*.cpp' 'examples/*.cpp' 2>/dev/null)

.PHONY: all build demo test install uninstall python python-install check-sanitize check-asan check-tsan check-clang format format-check fuzz fuzz-build clean

all: build

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

# The program alone: GoogleTest is needed by `make test` only.
build: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target trevo

demo: build
	./$(BUILD)/trevo examples/dwv.fasta examples/vdv1.fasta

# With the Python module and its tests where pybind11 is installed (else they are
# skipped with the reason).
test: $(BUILD)/CMakeCache.txt
	$(CMAKE) -S . -B $(BUILD) -DTREVO_BUILD_TESTS=ON -DTREVO_PYTHON=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The binary to $(PREFIX)/bin, the manual page to $(PREFIX)/share/man/man1, the
# library to $(PREFIX)/lib with its header in $(PREFIX)/include/trevo and its
# pkg-config file trevo.pc in $(PREFIX)/lib/pkgconfig (DESTDIR is honoured for
# staged installs).
install: build
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target libtrevo
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)"
	@# the loader's cache, so that a standard prefix's lib (/usr/local/lib) finds libtrevo.so.1 at once
	@if [ -z "$(DESTDIR)" ] && [ "$$(id -u)" = 0 ] && command -v ldconfig >/dev/null; then ldconfig; fi

# The Python module (needs Debian's pybind11-dev; without it a message says so),
# importable with PYTHONPATH=$(BUILD)/python; `make python-install` puts the
# package in $(PREFIX)/lib/pythonX.Y/site-packages/trevo.
python: $(BUILD)/CMakeCache.txt
	$(CMAKE) -S . -B $(BUILD) -DTREVO_PYTHON=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target trevo_python

python-install: python
	@if [ -f $(BUILD)/python/trevo/__init__.py ]; then \
	  DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)" --component python && \
	  echo "python-install: import trevo with PYTHONPATH=$(PREFIX)/$$(sed -n 's/^TREVO_PYTHON_INSTALL_DIR:[A-Z]*=//p' $(BUILD)/CMakeCache.txt)"; \
	else echo "python-install: the Python module is not built"; exit 1; fi

# Removes what the last `make install` and `make python-install` put in place,
# as CMake listed it (give the same DESTDIR as the install).
uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
	  sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -fv; \
	else \
	  rm -fv "$(DESTDIR)$(PREFIX)/bin/trevo" "$(DESTDIR)$(PREFIX)/share/man/man1/trevo.1" \
	    "$(DESTDIR)$(PREFIX)/lib/libtrevo.so" "$(DESTDIR)$(PREFIX)/lib/libtrevo.so.1" \
	    "$(DESTDIR)$(PREFIX)/lib/libtrevo.so.1.14.0" "$(DESTDIR)$(PREFIX)/include/trevo/trevo.h" \
	    "$(DESTDIR)$(PREFIX)/lib/pkgconfig/trevo.pc"; \
	fi
	@if [ -f $(BUILD)/install_manifest_python.txt ]; then \
	  sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest_python.txt | xargs -d '\n' rm -fv; \
	fi

# The whole suite under AddressSanitizer+UndefinedBehaviorSanitizer, built with
# clang (its UBSan checks pointer arithmetic GCC's does not; ASAN_CXX to change
# it), then under ThreadSanitizer, built with the default compiler.
ASAN_CXX ?= clang++
check-sanitize: check-asan check-tsan

check-asan:
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(ASAN_CXX) -DTREVO_SANITIZE=address -DTREVO_BUILD_TESTS=ON $(CMAKE_ARGS)
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check-tsan:
	$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVO_SANITIZE=thread -DTREVO_BUILD_TESTS=ON $(CMAKE_ARGS)
	$(CMAKE) --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Everything built with clang, warnings as errors, and the suite run on it.
check-clang:
	$(CMAKE) -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DTREVO_WERROR=ON -DTREVO_BUILD_TESTS=ON $(CMAKE_ARGS)
	$(CMAKE) --build build-clang -j $(JOBS)
	cd build-clang && ctest --output-on-failure -j $(JOBS)

format:
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

format-check:
	@$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_FILES) && echo "format-check: clean"

# libFuzzer targets (clang, installed by fuzz/setup.sh): the loader, the option
# parser, the whole pipeline, the part-file reader and the calibration cache
# reader, each for FUZZ_SECONDS from its seed corpus.
# `fuzz-build` builds them only.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzzers
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD)

fuzz-build:
	bash fuzz/setup.sh
	$(CMAKE) -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)

# Speed, memory and sensitivity against the peer aligners (bench/setup.sh installs them):
# `bench` writes bench/RESULTS.md and bench/sensitivity.png (about half an hour),
# `bench-quick` bench/RESULTS-quick.md, bench/RESULTS-many-quick.md and bench/sensitivity-quick.png
# (under 5 minutes).
.PHONY: bench bench-quick
bench: build
	bash bench/run.sh full
	bash bench/many_queries.sh full

bench-quick: build
	bash bench/run.sh quick
	bash bench/many_queries.sh quick

clean:
	rm -rf $(BUILD) build-asan build-tsan build-clang $(FUZZ_BUILD)
