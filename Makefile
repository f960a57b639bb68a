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

# Release build of the benchmarks into build-bench/, then the timings (their output in
# build-bench/bench-output.txt, the medians in build-bench/bench-data.tsv and, with gnuplot,
# the plots build-bench/scaling-*.svg) and the peak memory on a 1 GiB file. Fixtures are
# generated under build-bench/ and removed afterwards.
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_bench kova_peak
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_bench \
	    --kova_data=build-bench/bench-data.tsv > build-bench/bench-output.txt || \
	    { tail -20 build-bench/bench-output.txt; exit 1; }
	sed -n '/^Medians/,$$p' build-bench/bench-output.txt
	@if command -v gnuplot >/dev/null; then \
	    bench/plot.sh build-bench/bench-data.tsv build-bench/scaling-dense.svg dense && \
	    bench/plot.sh build-bench/bench-data.tsv build-bench/scaling-config.svg config; \
	else echo "gnuplot not installed (Debian: gnuplot-nox): no plots"; fi
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_peak

clean:
	rm -rf build build-sanitize build-bench
