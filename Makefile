# The two commands a newcomer runs: `make run` and `make test`.
.PHONY: all deps build build-debug test run bench fuzz stress clean format

PRESET_DEBUG   := debug
PRESET_RELEASE := release
JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps

build/release/build.ninja: | deps
	cmake --preset $(PRESET_RELEASE) >/dev/null

build/debug/build.ninja: | deps
	cmake --preset $(PRESET_DEBUG) >/dev/null

build: deps build/release/build.ninja
	cmake --build --preset $(PRESET_RELEASE) -j $(JOBS)

build-debug: deps build/debug/build.ninja
	cmake --build --preset $(PRESET_DEBUG) -j $(JOBS)

# The whole suite runs on the sanitizer build.
test: build-debug
	ctest --preset $(PRESET_DEBUG) -j $(JOBS)

# The libFuzzer targets, built with clang in build/fuzz, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

# The crash-safety runs at full length: the state writer killed a thousand times.
stress: build-debug
	QUILLORAS_KILL_ROUNDS=1000 ctest --preset $(PRESET_DEBUG) -R reliability_

run: build
	@scripts/run

bench: build
	@scripts/bench

clean:
	rm -rf build

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i
