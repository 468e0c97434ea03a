# Entry points: make test, make sanitize, make demo, make bench, make fuzz.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: all deps build test sanitize demo bench fuzz fuzz-run clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSKARPEL_SANITIZE=ON -DSKARPEL_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-asan --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo.sh build

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSKARPEL_BUILD_TESTS=OFF -DSKARPEL_BUILD_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DSKARPEL_FUZZ=ON -DSKARPEL_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

# Runs every fuzzer for FUZZ_SECONDS seconds on its own corpus folder.
fuzz-run: fuzz
	@for f in build-fuzz/fuzz/*_fuzz; do \
		name=$$(basename $$f); mkdir -p build-fuzz/corpus/$$name; \
		echo "== $$name"; $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build-fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf build build-asan build-bench build-fuzz
