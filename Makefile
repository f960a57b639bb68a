# Thin wrapper over CMake. `make demo` builds and starts the tutorial, `make test` builds
# and runs every test; each first installs the Debian packages it needs that are missing
# (scripts/setup.sh). SANITIZE=1 builds with ASan and UBSan into build-sanitize/,
# SANITIZE=thread the library and its tests with ThreadSanitizer into build-tsan/. A sanitized
# build registers each test program with CTest as one test rather than each of its cases, as
# a process is slow to start there.
# `make package` makes the Debian packages in build-package/.
SANITIZE ?= 0
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=Debug -DKOVA_SANITIZE=ON -DKOVA_TESTS_PER_PROGRAM=ON
else ifeq ($(SANITIZE),thread)
# ThreadSanitizer: the library and its tests only, into build-tsan/.
BUILD ?= build-tsan
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_SANITIZE_THREAD=ON -DKOVA_BUILD_DEMO=OFF \
               -DKOVA_BUILD_CLI=OFF -DKOVA_TESTS_PER_PROGRAM=ON
else
BUILD ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: all build test demo package package-check bench bench-cli bench-codepage bench-faces \
        bench-windows bench-config bench-durability stress fuzz clean

all: build

build:
	@scripts/setup.sh test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DKOVA_BUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tutorial alone, configured without the tests (no GoogleTest needed; `make test` turns
# them on again in the same build directory), showing only the compiler's progress, warnings
# and errors.
demo:
	@scripts/setup.sh demo
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DKOVA_BUILD_TESTS=OFF --log-level=WARNING > /dev/null
	@MAKEFLAGS=--no-print-directory cmake --build $(BUILD) -j $(JOBS) --target kovademo
	@$(BUILD)/kovademo

# The Debian packages libkova1, libkova-dev, kova and kovademo, from a Release build for
# /usr in build-package/; package-check unpacks them into a scratch root and uses them there.
package:
	@scripts/setup.sh package
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	    -DKOVA_PC_RELOCATABLE=OFF -DKOVA_BUILD_TESTS=OFF
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack -G DEB

package-check: package
	tests/package/check_debs.sh build-package

# Release build of the benchmarks into build-bench/, then one interleaved run of kova_bench,
# pinned to one core: every job of the goals table beside the limits and peers it is held
# to, and the rows of BENCHMARKS.md (its output in build-bench/bench-output.txt, the medians
# in build-bench/bench-data.tsv and, with gnuplot, the plots build-bench/scaling-*.svg), then
# the peak memory on a 1 GiB file (build-bench/peak-output.txt); bench/tables.sh prints the
# tables of both. BENCH_QUICK=1 is a smoke run of about a minute (files up to 1 MiB, fewer
# and shorter repetitions, peak memory on 64 MiB). Fixtures are generated under build-bench/
# and removed afterwards. The tool and the code-page benchmarks are bench-cli and
# bench-codepage.
BENCH_QUICK ?=
bench:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_bench kova_peak
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_bench \
	    $(if $(BENCH_QUICK),--kova_quick) --kova_data=build-bench/bench-data.tsv \
	    > build-bench/bench-output.txt || { tail -20 build-bench/bench-output.txt; exit 1; }
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_peak \
	    $(if $(BENCH_QUICK),--mib=64) > build-bench/peak-output.txt
	@if command -v gnuplot >/dev/null; then \
	    bench/plot.sh build-bench/bench-data.tsv build-bench/scaling-dense.svg dense && \
	    bench/plot.sh build-bench/bench-data.tsv build-bench/scaling-config.svg config; \
	else echo "gnuplot not installed (Debian: gnuplot-nox): no plots"; fi
	bench/tables.sh build-bench/bench-output.txt build-bench/peak-output.txt

# The kova tool against crudini, whole processes (about eight minutes, 3 GiB of scratch files).
bench-cli:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_cli_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_cli_bench

# The search under the code pages 437 and UTF-8.
bench-codepage:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_codepage_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_codepage_bench

# The classic calls, kova::Profile and the C interface timed side by side (Release build).
bench-faces:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_profile_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_profile_bench

# The Windows profile functions against the classic calls, inih and SimpleIni (Release build).
bench-windows:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_winprofile_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_winprofile_bench

# The config dialect against the classic rules on the same jobs, then peak memory on 1 GiB.
bench-config:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_config_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_config_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_config_bench --peak

# What the journal and the locks cost at each durability level, then peak memory on 1 GiB.
bench-durability:
	@scripts/setup.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_BENCH=ON -DKOVA_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target kova_durability_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_durability_bench
	KOVA_BENCH_DIR=$(CURDIR)/build-bench build-bench/bench/kova_durability_bench --peak

# SIGKILL at random moments of WPPS on a 100 MiB file, 200 times per kind of write, and a
# count of torn files; STRESS_ARGS="--durability=consistent --kills=50" and so on.
STRESS_ARGS ?=
stress: build
	$(BUILD)/tests/kova_stress $(STRESS_ARGS)

# The libFuzzer target, built with clang++ into build-fuzz/, run for FUZZ_SECONDS from the
# seeds in tests/fuzz/corpus/; what it adds to the corpus stays in build-fuzz/corpus/, and an
# input that fails is saved in build-fuzz/ as crash-<hash>.
FUZZ_SECONDS ?= 240
fuzz:
	@scripts/setup.sh fuzz
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKOVA_BUILD_FUZZ=ON -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_DEMO=OFF
	cmake --build build-fuzz -j $(JOBS) --target profile_fuzz
	mkdir -p build-fuzz/corpus
	build-fuzz/tests/fuzz/profile_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 \
	    -timeout=10 -dict=tests/fuzz/profile.dict -artifact_prefix=build-fuzz/ \
	    build-fuzz/corpus tests/fuzz/corpus

clean:
	rm -rf build build-sanitize build-tsan build-shared build-bench build-fuzz build-package
