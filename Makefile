# The two commands of the README: `make demo` renders the bundled example,
# `make test` builds everything and runs the whole test suite.
JOBS        ?= $(shell nproc)
BUILD       ?= build
ASAN_BUILD  ?= build-asan
BENCH_BUILD ?= build-bench
EXAMPLE     ?= examples/shapes.svg
CMAKE_FLAGS ?=

.PHONY: all setup build demo test test-asan bench bench-peers fuzz clean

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

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

$(ASAN_BUILD)/build.ninja: | setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSVGFLT_SANITIZE=ON $(CMAKE_FLAGS)

test-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

$(BENCH_BUILD)/build.ninja: | setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVGFLT_BENCH=ON -DSVGFLT_TESTS=OFF $(CMAKE_FLAGS)

bench: setup $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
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
FUZZ_SECONDS ?= 60

fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSVGFLT_SANITIZE=ON -DSVGFLT_FUZZ=ON -DSVGFLT_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus && cp examples/*.svg tests/fixtures/host/*.svg $(FUZZ_BUILD)/corpus/
	@for f in $(FUZZ_BUILD)/bin/*_fuzzer; do echo "== $$f"; \
	  ASAN_OPTIONS=detect_leaks=0 $$f -max_total_time=$(FUZZ_SECONDS) -timeout=20 $(FUZZ_BUILD)/corpus || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PEERS_BUILD) $(FUZZ_BUILD)
