# The two commands: `make run` and `make test` (and `make bench`).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_RUN := build/run
BUILD_TEST := build/test
BUILD_BENCH := build/bench
CMAKE_COMMUN := -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

.PHONY: all run test bench installer build-run build-test build-bench fuzz clean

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

test: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 900

build-bench: installer
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_COMMUN) -DCMAKE_BUILD_TYPE=Release -DZIZUZE_TESTS=OFF -DZIZUZE_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)

bench: build-bench
	bash bench/lancer.sh $(BUILD_BENCH)

clean:
	rm -rf build
