# The two commands, and the tools around them. Each target first installs the package groups it needs
# (tools/packages/*.txt), and only the missing packages of them.
#   make run    build the game alone and start it (from the project root, where imagens/ lives)    game
#   make test   build and run every test; window and browser tests start their own  game test lab web web-test
#   make bench  release build in its own directory, every benchmark against its baseline, one table  game bench lab web web-test
#   make fuzz   the TGA, recording, rules-file, sweep-file and exercise readers under libFuzzer, FUZZ_SECONDS each (default 600), on copies of fuzz/corpus/  game test lab
#   make images regenerate every picture under imagens/ from its source under art/             art
#   make screenshots  retake the screenshots in docs/ in a private Xvfb                        game screenshots
#   make web    the game as a web page in build-web/site/ (emscripten)                           web
#   make serve-web  serve build-web/site/ on 127.0.0.1                                           web
#   make web-screenshots  retake the web page's screenshots in docs/ in headless chromium   web web-test
#   make lab    build and open tavrel-lab, the lab beside the game (LAB_ARGS="--seed 7 --fps 60")   game lab
#   make saved-runs  replay every recording the project keeps: which ones this build's machine alters, from which frame   game lab
#   make rerecord-saved-runs  write those again with this build's checksums, each read back and replayed   game lab
#   make plot TRACE=out/x.csv [PLOT=out/x.png]  a lab trace drawn with gnuplot               plot
#   make plot-sweep SWEEP=DIR [METRIC=victory_time] [PLOT=out.png]  a sweep's cells drawn with gnuplot  plot
#   make plot-compare TRACE=out/x.csv [PLOT=out/x.png]  two compared runs' counts (--compare --trace) overlaid  plot
#   make sweep-page SWEEP=DIR [METRIC=victory_time] [PAGE=out.html]  a sweep's heat map as a page, its cells linked to their runs  game lab
#   make install [PREFIX=/usr/local] [DESTDIR=]  the commands tavrel and tavrel-lab, pictures, menu entries, manual pages, guides   game lab
#   make package  a Debian package in build-package/ (CPack), installed with apt-get install ./tavrel_*.deb  game lab package
.PHONY: all deps build run test bench fuzz format images screenshots web serve-web web-test-deps web-screenshots lab plot \
        plot-sweep plot-compare sweep-page install package saved-runs rerecord-saved-runs

BUILD ?= build
# A variable as one word of the shell, whatever it holds (spaces, quotes): in single quotes, each quote it
# holds closed, escaped and opened again
quote = '$(subst ','\'',$(1))'
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The test targets exist whenever their tools are installed; `make test` insists on every one of them, so
# a missing tool fails the configure step instead of quietly leaving its tests out.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

all: build

deps:
	@tools/deps.sh game test lab package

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

test: build web web-test-deps
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

BENCH_BUILD ?= build-bench
bench: web web-test-deps
	@tools/deps.sh game bench lab
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	    -DTAVREL_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) -- --no-print-directory
	@TAVREL_BENCH_JOBS=$(JOBS) tools/with_xvfb.sh /usr/bin/python3 bench/run_bench.py $(BENCH_BUILD)

# New inputs the fuzzers find stay in the build directory; crashing ones land in $(BUILD)/fuzz/run-NAME/artifacts/.
FUZZ_SECONDS ?= 600
fuzz: build
	@fuzz/run_fuzz.sh $(BUILD)/fuzz/tga_fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz/run-tga
	@fuzz/run_fuzz.sh $(BUILD)/fuzz/record_fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz/run-record
	@fuzz/run_fuzz.sh $(BUILD)/fuzz/rules_fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz/run-rules
	@fuzz/run_fuzz.sh $(BUILD)/fuzz/sweep_fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz/run-sweep
	@fuzz/run_fuzz.sh $(BUILD)/fuzz/exercise_fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz/run-exercise

# The pictures are committed; only editing them needs the art tools, which the script installs itself.
images:
	@tools/make_images.sh

screenshots:
	@tools/screenshots.sh $(BUILD)

# The lab: the game's group and the lab's own (Dear ImGui); like the game it needs a desktop, and says so
# before it installs or builds anything. Its headless runs need no display: $(BUILD)/lab/tavrel-lab --headless.
LAB_ARGS ?=
lab:
	@if [ -z "$$DISPLAY" ]; then \
	    echo "The lab opens a window, so it needs a desktop session (DISPLAY is not set). Run 'make lab' from a"; \
	    echo "terminal on your desktop, or play without a window: $(BUILD)/lab/tavrel-lab --headless --frames N ..."; \
	    exit 1; \
	fi
	@tools/deps.sh game lab
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavrel-lab -- --no-print-directory
	@$(BUILD)/lab/tavrel-lab $(LAB_ARGS)

# The saved runs: every recording of the project (docs' examples, the tests' corpus, exercises), found by its
# first line, replayed by the lab (tools/saved_runs.py); the re-record rewrites only files git has.
saved-runs:
	@tools/deps.sh game lab
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavrel-lab -- --no-print-directory
	@/usr/bin/python3 tools/saved_runs.py . $(BUILD)/lab/tavrel-lab

rerecord-saved-runs:
	@tools/deps.sh game lab
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavrel-lab -- --no-print-directory
	@/usr/bin/python3 tools/saved_runs.py . $(BUILD)/lab/tavrel-lab --rerecord

plot:
	@tools/deps.sh plot
	@tools/plot_trace.sh $(call quote,$(TRACE)) $(if $(PLOT),$(call quote,$(PLOT)))

# A figure of a sweep's runs against the rule it varies (a heat map over two): tavrel-lab --sweep FILE --out DIR
METRIC ?= victory_time
plot-sweep:
	@tools/deps.sh plot
	@tools/plot_sweep.sh $(call quote,$(SWEEP)) $(call quote,$(METRIC)) $(if $(PLOT),$(call quote,$(PLOT)))

# The same heat map as a page, from the lab itself: each cell in its colour with its value, linked to its runs
PAGE ?= $(SWEEP)/$(METRIC).html
sweep-page:
	@tools/deps.sh game lab
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tavrel-lab -- --no-print-directory
	@$(BUILD)/lab/tavrel-lab --sweep-page $(call quote,$(SWEEP)) --metric $(call quote,$(METRIC)) --out $(call quote,$(PAGE))

# The counts of two runs compared, overlaid: tavrel-lab --compare ... --trace FILE
plot-compare:
	@tools/deps.sh plot
	@tools/plot_compare.sh $(call quote,$(TRACE)) $(if $(PLOT),$(call quote,$(PLOT)))

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# The web build's own group of packages: emscripten, and node-acorn, its JavaScript parser.
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs
web:
	@tools/deps.sh web
	@$(WEB_ENV) emcmake cmake -S web -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) -- --no-print-directory

serve-web: web
	@echo "Serving the game at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops)"
	@cd $(WEB_BUILD)/site && /usr/bin/python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# The browser tests' packages: Debian's chromium, and puppeteer-core from the lock file, which drives that
# chromium and never downloads one. npm comes with node where node is not Debian's.
web-test-deps:
	@tools/deps.sh web-test $$(command -v npm >/dev/null || echo npm)
	@[ tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ] || \
	    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

web-screenshots: web web-test-deps
	@TAVREL_WEB_BUILD=$(abspath $(WEB_BUILD)) node tools/web_screenshots.mjs docs

# Installed, the commands are launchers in PREFIX/bin that run the programs from PREFIX/share/tavrel, where
# the pictures are; the build is stripped of its debugging information on the way.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install
install:
	@tools/deps.sh game lab
	@cmake -S . -B $(call quote,$(INSTALL_BUILD)) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_INSTALL_PREFIX=$(call quote,$(PREFIX)) >/dev/null
	@cmake --build $(call quote,$(INSTALL_BUILD)) -j $(JOBS) --target tavrel tavrel-lab -- --no-print-directory
	@DESTDIR=$(call quote,$(DESTDIR)) cmake --install $(call quote,$(INSTALL_BUILD)) --prefix $(call quote,$(PREFIX)) \
	    --strip

PACKAGE_BUILD ?= build-package
package:
	@tools/deps.sh game lab package
	@cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target tavrel tavrel-lab -- --no-print-directory
	@cd $(PACKAGE_BUILD) && cpack -G DEB -D CPACK_STRIP_FILES=ON
	@echo "Install it with: sudo apt-get install ./$$(ls $(PACKAGE_BUILD)/tavrel_*.deb)"
