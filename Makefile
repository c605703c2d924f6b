# Thin wrapper over CMake: `make`, `make demo`, `make test`, `make check-sanitize`, `make fuzz`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all build demo test check-sanitize fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/trevo examples/dwv.fasta examples/vdv1.fasta

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer+UndefinedBehaviorSanitizer, then ThreadSanitizer.
check-sanitize:
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVO_SANITIZE=address
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVO_SANITIZE=thread
	$(CMAKE) --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, installed by fuzz/setup.sh): the loader, the option
# parser and the whole pipeline, each for FUZZ_SECONDS from its seed corpus.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzzers
fuzz:
	bash fuzz/setup.sh
	$(CMAKE) -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh $(FUZZ_BUILD)

# Speed, memory and sensitivity against the peer aligners (bench/setup.sh installs them):
# `bench` writes bench/RESULTS.md and bench/sensitivity.png (about half an hour),
# `bench-quick` bench/RESULTS-quick.md and bench/sensitivity-quick.png (under 5 minutes).
.PHONY: bench bench-quick
bench: build
	bash bench/run.sh full

bench-quick: build
	bash bench/run.sh quick

clean:
	rm -rf $(BUILD) build-asan build-tsan $(FUZZ_BUILD)
