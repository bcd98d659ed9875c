# Front end over CMake: `make` builds build/quorivn, `make run` sets up and starts it,
# `make test` sets up and runs every test, `make bench` runs the benchmarks.
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=
# SoftFloat 3e's source archive: when given, soft_float_bench compares against it.
SOFTFLOAT_ARCHIVE ?=

.PHONY: all run test bench asan setup configure clean

all: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorivn fpcheck

setup:
	@bash scripts/setup.sh

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSOFTFLOAT_ARCHIVE=$(SOFTFLOAT_ARCHIVE) \
		$(CMAKE_FLAGS) >/dev/null

run: setup all
	./$(BUILD)/quorivn

test: setup configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory asan

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUORIVN_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -L unit

bench: setup configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/benchmarks/*_bench; do echo "== $$b"; "$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN)
