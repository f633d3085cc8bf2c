# The two commands a newcomer runs: `make run` and `make test`.
.PHONY: all deps build build-app build-debug test run install package bench fuzz stress clean format screenshots

PRESET_DEBUG   := debug
PRESET_RELEASE := release
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
APP_TARGETS := quilloras quilloras-cli quilloras-content-server

all: build

deps:
	@scripts/install-deps

build/release/build.ninja: | deps
	cmake --preset $(PRESET_RELEASE) >/dev/null

build/debug/build.ninja: | deps
	cmake --preset $(PRESET_DEBUG) >/dev/null

build: deps build/release/build.ninja
	cmake --build --preset $(PRESET_RELEASE) -j $(JOBS)

# Only the programs, for running and installing; `build` makes tests and benchmarks too.
build-app: deps build/release/build.ninja
	cmake --build --preset $(PRESET_RELEASE) -j $(JOBS) --target $(APP_TARGETS)

build-debug: deps build/debug/build.ninja
	cmake --build --preset $(PRESET_DEBUG) -j $(JOBS)

# The whole suite runs on the sanitizer build, each test once; only the tests labelled
# `realtime` (played against the wall clock) get a second run, named in the output.
test: build-debug
	scripts/test --preset $(PRESET_DEBUG) -j $(JOBS)

# The libFuzzer targets, built with clang in build/fuzz, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

# The crash-safety runs at full length: the state writer killed a thousand times.
stress: build-debug
	QUILLORAS_KILL_ROUNDS=1000 ctest --preset $(PRESET_DEBUG) -R reliability_

# Retakes the pictures in docs/screenshots from the e2e suite's own walk through the real app.
screenshots: build-debug
	QUILLORAS_E2E_SCREENSHOTS=$(CURDIR)/docs/screenshots ctest --preset $(PRESET_DEBUG) -R '^e2e_test_[0-9]+$$'

run: build-app
	@scripts/run

# make install PREFIX=$$HOME/.local (default /usr/local); DESTDIR= stages it for a package.
install: build-app
	cmake --install build/release --prefix "$(PREFIX)"

# A Debian package of the release build in build/release/packages/.
package: build
	cd build/release && cpack -G DEB

bench: build
	@scripts/bench

clean:
	rm -rf build

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i
