# The two commands, and the tools around them. Every target first installs what is missing.
#   make run    build and start the game (from the project root, where imagens/ lives)
#   make test   build and run every test; window tests start their own Xvfb
.PHONY: all deps build run test format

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

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')
