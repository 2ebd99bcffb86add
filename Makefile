# The two commands, and the tools around them. Every target first installs what is missing.
#   make run    build and start the game (from the project root, where imagens/ lives)
#   make test   build and run every test; window tests start their own Xvfb
#   make bench  release build in its own directory, every benchmark against its baseline, one table
#   make fuzz   the TGA reader under libFuzzer for FUZZ_SECONDS (default 600) on a copy of fuzz/corpus/
#   make images regenerate every picture under imagens/ from its source under art/
#   make screenshots  retake the screenshots in docs/ in a private Xvfb
#   make web    the game as a web page in build-web/ (emscripten); make serve-web serves it on 127.0.0.1
#   make web-screenshots  retake the web page's screenshots in docs/ in headless chromium
.PHONY: all deps build run test bench fuzz format images screenshots web serve-web web-test-deps web-screenshots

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

test: build web web-test-deps
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmark's own packages are extra arguments, so `make test` never installs them.
BENCH_BUILD ?= build-bench
bench: web web-test-deps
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

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# The web build's own packages are extra arguments; Debian's node-acorn is emscripten's JavaScript parser.
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs
web:
	@tools/deps.sh emscripten node-acorn python3
	@$(WEB_ENV) emcmake cmake -S web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) -- --no-print-directory

serve-web: web
	@echo "Serving the game at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops)"
	@cd $(WEB_BUILD) && /usr/bin/python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# The browser tests' packages: Debian's chromium, and puppeteer-core from the lock file, which drives that
# chromium and never downloads one. npm comes with node where node is not Debian's.
web-test-deps:
	@tools/deps.sh chromium $$(command -v npm >/dev/null || echo npm)
	@[ tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ] || \
	    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

web-screenshots: web web-test-deps
	@TAVREL_WEB_BUILD=$(abspath $(WEB_BUILD)) node tools/web_screenshots.mjs docs
