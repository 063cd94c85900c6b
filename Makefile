# The two commands: `make run` and `make test` (and `make bench`).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_RUN := build/run
BUILD_TEST := build/test
BUILD_BENCH := build/bench
CMAKE_COMMUN := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all run test bench installer build-run build-test build-bench build-fuzz clean

all: build-run

installer:
	bash scripts/installer-dependances.sh

build-run: installer
	cmake -S . -B $(BUILD_RUN) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Release -DZIZUZE_TESTS=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)

run: build-run
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_RUN)/bin/brenza-desktop; \
	else \
	  xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_RUN)/bin/brenza-desktop; \
	fi

build-test: installer
	cmake -S . -B $(BUILD_TEST) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Debug -DZIZUZE_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(BUILD_TEST) -j $(JOBS)

BUILD_FUZZ := build/fuzz

# Fuzz targets need clang's libFuzzer: a build of their own, run for a bounded time each.
build-fuzz: installer
	CC=clang-19 CXX=clang++-19 cmake -S . -B $(BUILD_FUZZ) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZIZUZE_FUZZ=ON -DZIZUZE_TESTS=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz

test: build-test build-fuzz
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 900 -LE fuzz
	cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz

build-bench:
	bash scripts/installer-dependances.sh --banc
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Release -DZIZUZE_TESTS=OFF -DZIZUZE_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)

bench: build-bench
	bash bench/lancer.sh $(BUILD_BENCH)

clean:
	rm -rf build
