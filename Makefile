# Thin wrapper around CMake presets.
#   make demo   build, then run lobecalc on a shipped example and plot it
#   make test   build and run every test (unit and end-to-end)
#   make bench  build and run the benchmarks
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test sanitize bench install package clean

# CMake's makefiles recurse; their "Entering directory" lines say nothing.
MAKEFLAGS += --no-print-directory
export MAKEFLAGS

# Configure quietly, but show the lines that say what was found (the Python
# interpreter the module is built for); errors and warnings still reach the
# screen on standard error.
configure = mkdir -p $(2) && cmake --preset $(1) -B $(2) > $(2)/configure.log \
	|| { cat $(2)/configure.log; exit 1; }; grep -E '^-- Python module' $(2)/configure.log || true

all: build

$(BUILD)/CMakeCache.txt:
	@bash .ci/deps
	@$(call configure,default,$(BUILD))

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash examples/demo.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize:
	@bash .ci/deps
	@$(call configure,sanitize,build-sanitize)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

bench: build
	@bash bench/run.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-sanitize
