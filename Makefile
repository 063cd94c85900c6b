# The two commands: `make run` and `make test` (and `make bench`).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_RUN := build/run
BUILD_TEST := build/test
BUILD_BENCH := build/bench
CMAKE_COMMUN := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
# Each phase of `make test` is timed; the breakdown is printed at the end (scripts/durees.sh).
PHASE := bash scripts/phase.sh
DUREES := $(CURDIR)/build/durees.txt

.PHONY: all run test fuzz bench installer installer-tests installer-fuzz build-run build-test compiler-tests build-bench build-fuzz clean durees-debut

all: build-run

# `make run` installs what building and running need; the tests' and benchmarks' tools come
# with `make test` and `make bench`.
installer:
	bash scripts/installer-dependances.sh

installer-tests:
	@$(PHASE) installation bash scripts/installer-dependances.sh --tests

installer-fuzz:
	bash scripts/installer-dependances.sh --fuzz

build-run: installer
	cmake -S . -B $(BUILD_RUN) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Release -DZIZUZE_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)

run: build-run
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_RUN)/bin/brenza-desktop; \
	else \
	  xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_RUN)/bin/brenza-desktop; \
	fi

# Line tables are all the sanitizers' reports need (-g1): full debug information would
# double what the compiler writes and the linker reads. -Og: the optimisations that keep the
# sanitizers quick, a quarter less compilation than -O1 (the archive engine keeps its -O2).
build-test: installer-tests compiler-tests

compiler-tests:
	@$(PHASE) configuration cmake -S . -B $(BUILD_TEST) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Debug -DZIZUZE_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DZIZUZE_PROGRAMME_OPTIMISE=$(CURDIR)/$(BUILD_RUN)/bin/brenza-desktop
	@$(PHASE) compilation-sanitizers cmake --build $(BUILD_TEST) -j $(JOBS)

BUILD_FUZZ := build/fuzz

# `make fuzz`: open-ended fuzzing with clang's libFuzzer, in a build of its own, each target run
# for a bounded time (SECONDS of its zizuze_fuzz, within the shared budget) from its corpus, with
# the usual fuzzing flags (-O1, line tables only); `--target fuzz` builds only what the fuzz
# targets link. `make test` replays the same corpora in the sanitizer build without it.
FUZZ_FLAGS := -O1 -gline-tables-only -DNDEBUG
build-fuzz: installer-fuzz
	@CC=clang-19 CXX=clang++-19 cmake -S . -B $(BUILD_FUZZ) $(CMAKE_COMMUN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIZUZE_FUZZ=ON -DZIZUZE_TESTS=ON \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(FUZZ_FLAGS)"
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz

fuzz: build-fuzz
	cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz

# `make test`: the sanitizer build, then its whole suite (the fuzz corpora replayed, label
# "corpus"), and the optimised program (build/run, as `make run` builds it), whose tests run in
# the suite too (label "optimise"). The optimised build starts at once, beside the sanitizer
# build, at a lower priority (scripts/compilation-optimisee.sh); the suite's entry
# compilation_optimisee waits for it, then the tests of the optimised program start beside the
# others, not in a stage of their own after them. That entry takes no processor time while it
# waits, and the program tests spend much of theirs waiting for windows, pages and peers (a
# third of two cores stood idle with one slot more than cores, a tenth with two more): CTest
# gets two more slots than there are cores. The phases' durations go to build/durees.txt,
# started afresh by each `make test`.
test: export ZIZUZE_DUREES := $(DUREES)
test: durees-debut installer-tests
	@$(PHASE) compilation-optimisee bash scripts/compilation-optimisee.sh >/dev/null & optimise=$$!; \
	$(MAKE) --no-print-directory compiler-tests \
	  && (cd $(BUILD_TEST) && $(CURDIR)/scripts/phase.sh tests ctest --output-on-failure -j $$(( $(JOBS) + 2 )) --timeout 900); \
	statut=$$?; \
	wait $$optimise; \
	if [ $$statut -ne 0 ]; then bash scripts/durees.sh $(DUREES); exit 1; fi
	@echo "@fin $$(date +%s)" >>$(DUREES)
	@bash scripts/durees.sh $(DUREES)

durees-debut:
	@mkdir -p build && echo "@debut $$(date +%s)" >$(DUREES)

build-bench:
	bash scripts/installer-dependances.sh --banc
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Release -DZIZUZE_TESTS=OFF -DZIZUZE_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)

bench: build-bench
	bash bench/lancer.sh $(BUILD_BENCH)

# `make install`: the optimised build installed for the user (PREFIX, ~/.local by default):
# the program, its desktop entry and its icons.
PREFIX ?= $(HOME)/.local
.PHONY: install
install: build-run
	cmake --install $(BUILD_RUN) --prefix "$(PREFIX)"

clean:
	rm -rf build
