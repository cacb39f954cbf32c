# A thin layer over CMake. The two set-up commands are `make run` and
# `make test`; both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN32 := build/win32
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build native win32 test run installer bench fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

$(NATIVE)/CMakeCache.txt:
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug -DZORVI_SANITIZE=ON >/dev/null

$(WIN32)/CMakeCache.txt:
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null

native: deps $(NATIVE)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS)

win32: deps $(WIN32)/CMakeCache.txt
	cmake --build $(WIN32) -j $(JOBS)

build: native win32

# Every tier through one ctest run: build/CTestTestfile.cmake takes in both
# build folders, so the run ends with one summary. A failed test runs once
# more before it counts: the Wine transport binary was seen, once in many full
# runs under load, to stop receiving its connect results, a fault still being
# tracked down; a real, steady fault fails both tries.
test: build
	@printf 'subdirs("native")\nsubdirs("win32")\n' > build/CTestTestfile.cmake
	@source tools/wine-env.sh && wine_prefix_ready && \
	  cd build && { ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2; rc=$$?; wine_stop; exit $$rc; }

run: build
	@bash tools/run.sh

installer: win32
	@bash tools/make-installer.sh

$(BENCH)/CMakeCache.txt:
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release >/dev/null

bench: deps $(BENCH)/CMakeCache.txt
	cmake --build $(BENCH) -j $(JOBS)
	@bash tools/run-benchmarks.sh $(BENCH)

$(FUZZ)/CMakeCache.txt:
	CXX=clang++ CC=clang cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_FUZZ=ON -DZORVI_SANITIZE=ON >/dev/null

fuzz: deps $(FUZZ)/CMakeCache.txt
	cmake --build $(FUZZ) -j $(JOBS)
	@bash tools/run-fuzzers.sh $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf build
