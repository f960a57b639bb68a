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

clean:
	rm -rf build build-sanitize build-bench
