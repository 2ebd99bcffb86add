# The two commands, and the tools around them. Every target first installs what is missing.
#   make run    build and start the game (from the project root, where imagens/ lives)
#   make test   build and run every test; window tests start their own Xvfb
#   make bench  release build in its own directory, every benchmark against its baseline, one table
#   make fuzz   the TGA reader under libFuzzer for FUZZ_SECONDS (default 600) on a copy of fuzz/corpus/
#   make images regenerate every picture under imagens/ from its source under art/
#   make screenshots  retake the screenshots in docs/ in a private Xvfb
#   make lab    build and open tavrel-lab, the lab beside the game (LAB_ARGS="--seed 7 --fps 60" passes options)
#   make plot TRACE=out.csv [PLOT=out.png]  a lab trace drawn with gnuplot
.PHONY: all deps build run test bench fuzz format images screenshots lab plot

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

all: build

deps:
	@tools/deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

run: build
	@if [ -z "$$DISPLAY" ]; then \
	    echo "No X display: run 'make run' on a desktop, or under a virtual one: xvfb-run -s '-screen 0 1024x768x24' make run"; \
	    exit 1; \
	fi
	@$(BUILD)/tavrel

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmark's own packages are extra arguments, so `make test` never installs them.
BENCH_BUILD ?= build-bench
bench:
	@tools/deps.sh libbenchmark-dev libstb-dev python3
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	    -DTAVREL_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) -- --no-print-directory
	@tools/with_xvfb.sh /usr/bin/python3 bench/run_bench.py $(BENCH_BUILD)

# New inputs the fuzzer finds stay in the build directory; crashing ones land in $(BUILD)/fuzz/run/artifacts/.
FUZZ_SECONDS ?= 600
fuzz: build
	@fuzz/run_fuzz.sh $(BUILD)/fuzz/tga_fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz/run

# The pictures are committed; only editing them needs the art tools, which the script installs itself.
images:
	@tools/make_images.sh

screenshots:
	@tools/screenshots.sh $(BUILD)

# The lab's panels are Dear ImGui (libimgui-dev), its own package group; the plot's is gnuplot.
LAB_ARGS ?=
lab: deps
	@tools/deps.sh libimgui-dev
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavrel-lab -- --no-print-directory
	@if [ -z "$$DISPLAY" ]; then \
	    echo "No X display: run 'make lab' on a desktop, under xvfb-run, or $(BUILD)/lab/tavrel-lab --headless"; \
	    exit 1; \
	fi
	@$(BUILD)/lab/tavrel-lab $(LAB_ARGS)

plot:
	@tools/deps.sh gnuplot-nox
	@tools/plot_trace.sh "$(TRACE)" $(PLOT)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')
