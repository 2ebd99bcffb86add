# The two commands, and the tools around them. Each target first installs the package groups it needs
# (tools/packages/*.txt), and only the missing packages of them.
#   make run    build the game alone and start it (from the project root, where imagens/ lives)    game
#   make test   build and run every test; window tests start their own Xvfb                    game test
#   make bench  release build in its own directory, every benchmark against its baseline, one table  game bench
#   make fuzz   the TGA reader under libFuzzer for FUZZ_SECONDS (default 600) on a copy of fuzz/corpus/  game test
#   make images regenerate every picture under imagens/ from its source under art/             art
#   make screenshots  retake the screenshots in docs/ in a private Xvfb                        game screenshots
.PHONY: all deps build run test bench fuzz format images screenshots

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The test targets exist whenever their tools are installed; `make test` insists on every one of them, so
# a missing tool fails the configure step instead of quietly leaving its tests out.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

all: build

deps:
	@tools/deps.sh game test

build: deps
	@$(CONFIGURE) -DTAVREL_REQUIRE_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# A player's command: the display is checked before anything is installed or built, and only the game's
# own packages and target are.
run:
	@if [ -z "$$DISPLAY" ]; then \
	    echo "Tavrel FSM Demo opens a window, so it needs a desktop session, and there is none here (DISPLAY is"; \
	    echo "not set). Run 'make run' from a terminal on your desktop. Nothing was installed or built."; \
	    exit 1; \
	fi
	@tools/deps.sh game
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavrel -- --no-print-directory
	@$(BUILD)/tavrel

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

BENCH_BUILD ?= build-bench
bench:
	@tools/deps.sh game bench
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

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')
