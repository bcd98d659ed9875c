# Front end over CMake: `make` builds build/quorivn, build/quorivn-measure and build/fpcheck
# (without the tests, so that only the program's own libraries are needed), `make run` sets up
# and starts quorivn, `make test` sets up and runs every test (here, and on 64-bit ARM under
# qemu and on 32-bit x86), `make bench` runs the benchmarks, `make fuzz` runs the fuzzers at
# length, `make install` and `make uninstall` put the programs into PREFIX (under DESTDIR),
# `make deb` builds the Debian package, `make format` lays out the sources in the house style
# and `make format-check` (part of `make test`) fails where one is not; `make tidy` (which CI runs
# after `make test`) runs clang-tidy's checks of .clang-tidy on every source, the fuzz targets and
# the other machines' stand-ins for the x87 included.
BUILD    ?= build
ASAN     ?= build-asan
FUZZ     ?= build-fuzz
AARCH64  ?= build-aarch64
I686     ?= build-i686
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=
# SoftFloat 3e's source archive: when given, soft_float_bench compares against it.
SOFTFLOAT_ARCHIVE ?=
PREFIX   ?= /usr/local
DESTDIR  ?=
DEB      ?= build-deb

.PHONY: all run test test-steps bench asan fuzz fuzz-short fuzz-build fuzz-configure clean \
        setup setup-test setup-cross configure configure-tests stress \
        install uninstall aarch64-configure \
        format format-check tidy \
        deb cross-aarch64 cross-i686 test-aarch64 test-i686 bench-i686

all: setup configure
	cmake --build $(BUILD) -j $(JOBS) --target quorivn quorivn-measure fpcheck

# The Debian packages in three parts (scripts/setup.sh): what building and running the programs
# needs, what the tests and the package need besides, and what only the cross builds need.
setup:
	@bash scripts/setup.sh run

setup-test:
	@bash scripts/setup.sh run test

setup-cross:
	@bash scripts/setup.sh cross

# A new tree is configured without the tests; one that make test configured keeps them.
configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSOFTFLOAT_ARCHIVE=$(SOFTFLOAT_ARCHIVE) \
		$(if $(wildcard $(BUILD)/CMakeCache.txt),,-DQUORIVN_BUILD_TESTS=OFF) $(CMAKE_FLAGS) >/dev/null

# The same tree with the tests and the benchmarks, and the check that each header compiles alone.
configure-tests:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSOFTFLOAT_ARCHIVE=$(SOFTFLOAT_ARCHIVE) \
		-DQUORIVN_BUILD_TESTS=ON -DQUORIVN_CHECK_HEADERS=ON $(CMAKE_FLAGS) >/dev/null

run: setup all
	./$(BUILD)/quorivn

# The package test (label package: a whole package build) runs beside the other steps, at a low
# priority in the processor time they leave; its output follows theirs. It is run from the tests'
# folder, so that its ctest logs are apart from those of the suite.
test: setup-test format-check configure-tests
	cmake --build $(BUILD) -j $(JOBS)
	@log=$(BUILD)/package-test.log; \
	ctest --test-dir $(BUILD)/tests --output-on-failure -L package >"$$log" 2>&1 & package=$$!; \
	trap 'kill $$package 2>/dev/null' INT TERM; \
	status=0; $(STEPS_MAKE) --no-print-directory test-steps || status=$$?; \
	wait $$package || status=1; \
	cat "$$log"; exit $$status

# Through a variable of its own, not $(MAKE) itself, so that make -n test prints the line above
# instead of starting the package test; the steps still get this make's flags.
STEPS_MAKE = $(MAKE)

test-steps:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE package
	$(MAKE) --no-print-directory asan
	$(MAKE) --no-print-directory fuzz-short
	$(MAKE) --no-print-directory test-aarch64 test-i686

# The C++ sources, from git where the tree is a clone, else from the folders.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null || \
	find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)

format:
	clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES) && echo "format-check: $(words $(SOURCES)) files in the house layout"

# clang-tidy on every source as a build compiles it; a finding fails. The native build's, then
# the fuzz targets as the clang fuzz tree compiles them and the sources that stand in for the x87
# elsewhere (no_x87_*) as the 64-bit ARM cross build compiles them: those two trees are only
# configured for their compile commands, not built.
TIDY_SOURCES = $(filter %.cpp,$(SOURCES))
TIDY_FUZZ_SOURCES = $(filter tests/fuzz/%,$(TIDY_SOURCES))
TIDY_NO_X87_SOURCES = $(foreach source,$(TIDY_SOURCES),$(if $(filter no_x87_%,$(notdir $(source))),$(source)))
tidy: setup-test setup-cross configure-tests fuzz-configure aarch64-configure
	@$(call run_tidy,$(BUILD),$(TIDY_SOURCES))
	@$(call run_tidy,$(FUZZ),$(TIDY_FUZZ_SOURCES))
	@$(call run_tidy,$(AARCH64),$(TIDY_NO_X87_SOURCES))
	@echo "tidy: no findings"

# clang-tidy with the compile commands of the tree $(1) on those of the files $(2) it compiles.
run_tidy = \
	if command -v run-clang-tidy >/dev/null; then \
	    run-clang-tidy -quiet -j $(JOBS) -p $(1) $(2) >$(1)/tidy.log 2>&1 \
	        || { grep -v '^clang-tidy' $(1)/tidy.log; exit 1; }; \
	else \
	    for source in $(2); do \
	        grep -q "\"file\": \"$(CURDIR)/$$source\"" $(1)/compile_commands.json || continue; \
	        clang-tidy -quiet -p $(1) "$$source" || exit 1; \
	    done; \
	fi

# The unit and end-to-end tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the end-to-end ones starting this tree's sanitized programs. Not the package test (label
# package): it builds the package from a copy of the sources, not from these programs.
asan: setup-test
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DQUORIVN_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE package

# The fuzz targets, built by clang in a tree of their own so that the g++ builds stay as they are.
fuzz-configure:
	@cmake -S . -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DQUORIVN_FUZZ=ON >/dev/null

fuzz-build: fuzz-configure
	cmake --build $(FUZZ) -j $(JOBS) --target fuzzers

# Each fuzz target for a short fixed count of inputs, as part of the tests.
fuzz-short: fuzz-build
	ctest --test-dir $(FUZZ) --output-on-failure -j $(JOBS) -L fuzz-short

# Each fuzz target for a long fixed count of inputs (ten million for the key decoder).
fuzz: setup-test fuzz-build
	ctest --test-dir $(FUZZ) --output-on-failure -j $(JOBS) -L fuzz-long

# Cross builds with Debian's cross compilers, into folders of their own with the same file names
# as build/. Their tests run under the emulator the toolchain file names (qemu-aarch64), or
# directly where the kernel runs the programs (32-bit x86).
aarch64-configure:
	@cmake -S . -B $(AARCH64) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake $(CMAKE_FLAGS) >/dev/null

cross-aarch64: setup-cross aarch64-configure
	cmake --build $(AARCH64) -j $(JOBS)

cross-i686: setup-cross
	@cmake -S . -B $(I686) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake $(CMAKE_FLAGS) >/dev/null
	cmake --build $(I686) -j $(JOBS)

test-aarch64: cross-aarch64
	ctest --test-dir $(AARCH64) --output-on-failure -j $(JOBS)

test-i686: cross-i686
	ctest --test-dir $(I686) --output-on-failure -j $(JOBS)

# The benchmarks of the 32-bit build, run directly where the kernel runs them.
bench-i686: cross-i686
	cmake --build $(I686) -j $(JOBS) --target benchmarks
	@for b in $(I686)/benchmarks/*_bench; do echo "== $$b"; "$$b" || exit 1; done

bench: setup-test configure-tests
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/benchmarks/*_bench; do echo "== $$b"; "$$b" || exit 1; done

# A build directory that exists is used as it is configured (a Debug one stays Debug).
install: setup
	@test -f $(BUILD)/CMakeCache.txt || $(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target installables
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what make install puts there: the same install into an empty folder lists the files.
uninstall: setup
	@test -f $(BUILD)/CMakeCache.txt || $(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j $(JOBS) --target installables >/dev/null
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null && \
	(cd "$$stage" && find . ! -type d) | while read -r file; do \
	    rm -fv "$(DESTDIR)$${file#.}"; \
	done; \
	rmdir "$(DESTDIR)$(PREFIX)/share/doc/quorivn" 2>/dev/null || true

# The native and sanitized suites again and again with every processor loaded (stress-ng),
# stopping at the first failure: RUNS runs (10), JOBS tests at a time, CPUS to pin all of it to
# some processors (taskset's list, for example CPUS=0,1).
RUNS ?= 10
stress: setup-test configure-tests
	@RUNS=$(RUNS) JOBS=$(JOBS) CPUS=$(CPUS) BUILD=$(BUILD) ASAN=$(ASAN) bash scripts/stress_tests.sh

# The Debian package, built from a copy of the source tree; the .deb is left in $(DEB)/.
deb: setup-test
	@bash scripts/build_deb.sh "$(DEB)"

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(DEB) $(AARCH64) $(I686)
