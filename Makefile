# Thin wrapper over CMake. `make demo` builds and starts the tutorial, `make test` builds
# and runs every test. SANITIZE=1 builds with ASan and UBSan into build-sanitize/.
SANITIZE ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=ON
else
BUILD ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all build test demo bench fuzz clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@if [ -x $(BUILD)/kovademo ]; then $(BUILD)/kovademo; \
	else echo "kovademo is not built yet"; fi

# Release build of the benchmarks into build-bench/, then the timings and the peak memory
# on a 1 GiB file. Fixtures are generated under build-bench/ and removed afterwards.
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_bench kova_peak
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_peak

# The libFuzzer target, built with clang++ into build-fuzz/, run for FUZZ_SECONDS from the
# seeds in tests/fuzz/corpus/; what it adds to the corpus stays in build-fuzz/corpus/, and an
# input that fails is saved in build-fuzz/ as crash-<hash>.
FUZZ_SECONDS ?= 240
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKOVA_BUILD_FUZZ=ON -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_DEMO=OFF
	cmake --build build-fuzz -j $(JOBS) --target profile_fuzz
	mkdir -p build-fuzz/corpus
	build-fuzz/tests/fuzz/profile_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 \
	    -timeout=10 -dict=tests/fuzz/profile.dict -artifact_prefix=build-fuzz/ \
	    build-fuzz/corpus tests/fuzz/corpus

clean:
	rm -rf build build-sanitize build-bench build-fuzz
