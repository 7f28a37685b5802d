# The two commands of the README: `make demo` renders the bundled example,
# `make test` builds everything and runs the tests that need nothing beside
# the clone. `make test-corpus` runs the tests that read the shared corpus
# (SHARED/corpus, ../shared beside the clone).
JOBS        ?= $(shell nproc)
BUILD       ?= build
ASAN_BUILD  ?= build-asan
BENCH_BUILD ?= build-bench
EXAMPLE     ?= examples/shapes.svg
CMAKE_FLAGS ?=
SHARED      ?= ../shared

.PHONY: all setup build demo test test-corpus test-asan test-install install bench bench-build bench-peers fuzz-build fuzz fuzz-smoke conformance clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

DEMO_OUT    ?= out/shapes.png

demo: build
	@mkdir -p $(dir $(DEMO_OUT))
	$(BUILD)/bin/svgflt info $(EXAMPLE)
	$(BUILD)/bin/svgflt render -o $(DEMO_OUT) $(EXAMPLE)
	@echo "rendered $(EXAMPLE) into $(DEMO_OUT)"

# Tests labelled `corpus` read the shared corpus; they fail without it.
test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure -LE corpus

test-corpus: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure -L corpus

# make install PREFIX=/usr/local (DESTDIR=... stages it elsewhere).
PREFIX ?= /usr/local

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Installs into a staging folder and builds examples/host.c against it.
test-install: build
	bash scripts/test-install.sh $(BUILD)

$(ASAN_BUILD)/build.ninja: | setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSVGFLT_SANITIZE=ON $(CMAKE_FLAGS)

test-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure -LE corpus

$(BENCH_BUILD)/build.ninja: | setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVGFLT_BENCH=ON -DSVGFLT_TESTS=OFF $(CMAKE_FLAGS)

bench-build: setup $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)

bench: bench-build
	@for b in $(BENCH_BUILD)/bin/*_bench; do echo "== $$b"; $$b; done

# svgflt beside the other SVG renderers installed here, in one table
# (out/bench/peers.md). PEERS_REPEAT runs per renderer and document.
PEERS_BUILD  ?= build-release
PEERS_OUT    ?= out/bench
PEERS_REPEAT ?= 5

$(PEERS_BUILD)/build.ninja: | setup
	cmake -S . -B $(PEERS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVGFLT_TESTS=OFF $(CMAKE_FLAGS)

bench-peers: setup $(PEERS_BUILD)/build.ninja
	cmake --build $(PEERS_BUILD) -j $(JOBS)
	@bash scripts/bench-peers-setup.sh $(PEERS_OUT)/node
	python3 bench/peers/run.py --svgflt $(PEERS_BUILD)/bin/svgflt --out $(PEERS_OUT) --repeat $(PEERS_REPEAT)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300

# The fuzz targets need clang's libFuzzer.
fuzz-build: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSVGFLT_SANITIZE=ON -DSVGFLT_FUZZ=ON -DSVGFLT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS, seeded with the shared corpus when it
# is beside the clone, else with the examples and test fixtures.
fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(SHARED)/corpus

# The same for one minute a target, as CI runs it.
fuzz-smoke: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) 60 $(SHARED)/corpus

# Renders the whole corpus and scores it against the reference pictures
# (conformance/README.md); takes longer than the tests, so it stands apart.
CORPUS             ?= ../shared/corpus
CONFORMANCE_OUT    ?= out/conformance
CONFORMANCE_MODE   ?= toolkit
CONFORMANCE_TIMEOUT ?= 20
CONFORMANCE_FLAGS  ?=

conformance: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target svgflt svgflt_cmd conformance_score
	python3 conformance/run.py --corpus $(CORPUS) --build $(BUILD) --out $(CONFORMANCE_OUT) \
	  --jobs $(JOBS) --timeout $(CONFORMANCE_TIMEOUT) --mode $(CONFORMANCE_MODE) $(CONFORMANCE_FLAGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PEERS_BUILD) $(FUZZ_BUILD)
