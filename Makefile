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

.PHONY: all build test demo bench clean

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
	cmake --build build-bench -j $(JOBS) --target kova_cli_bench kova_codepage_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_codepage_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_cli_bench

clean:
	rm -rf build build-sanitize build-bench
