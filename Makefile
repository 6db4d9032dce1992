# make run [DIR=path]: build the program and start the REPL in DIR (default: a demo tree under
#   build/demo); a DIR without .wumbix/ is initialised first.
# make test: build everything and run the whole test suite.
# make install [PREFIX=path]: install wumbix into PREFIX/bin (default /usr/local).
# make test SANITIZE=1: the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   in build-sanitize; the first finding ends the test that hit it.
# make fuzz [FUZZ_TIME=seconds]: build the fuzz targets with clang's libFuzzer (in build-fuzz) and
#   run each for FUZZ_TIME seconds (default 60).
ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CMAKE_OPTIONS := -DWUMBIX_SANITIZE=ON
export ASAN_OPTIONS ?= halt_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
else
CMAKE_OPTIONS := -DWUMBIX_SANITIZE=OFF
endif
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS := layer_file node_cache repl_line
# The nested builds' "Entering directory" lines say nothing to a reader of the output.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO := $(BUILD)/demo
WUMBIX := $(CURDIR)/$(BUILD)/wumbix
LOG := $(BUILD)/build.log

.PHONY: all deps configure build program test run install fuzz clean

# A DIR that is not there is said before anything is installed or built.
ifneq ($(filter run,$(MAKECMDGOALS)),)
ifdef DIR
ifneq ($(shell test -d "$(DIR)" && echo yes),yes)
$(error no such directory: $(DIR))
endif
endif
endif

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPTIONS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program, showing just the build's percentage unless it fails: make run shows the
# REPL, not build noise.
program: configure
	@scripts/build-progress $(LOG) "Building wumbix..." cmake --build $(BUILD) -j $(JOBS) --target wumbix

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: program
ifdef DIR
	@if [ ! -d "$(DIR)/.wumbix" ]; then \
	  echo "Initialising wumbix in $(DIR)" && cd "$(DIR)" && "$(WUMBIX)" init; \
	fi
	@cd "$(DIR)" && "$(WUMBIX)"
else
	@if [ ! -d $(DEMO)/.wumbix ]; then \
	  mkdir -p $(DEMO)/notes $(DEMO)/src && \
	  echo "Plans for the week." > $(DEMO)/notes/plan.md && \
	  echo "Ideas worth keeping." > $(DEMO)/notes/ideas.md && \
	  echo "int main() {}" > $(DEMO)/src/main.cpp && \
	  echo "A demo working tree." > $(DEMO)/README.txt && \
	  cd $(DEMO) && "$(WUMBIX)" init; \
	fi
	@cd $(DEMO) && "$(WUMBIX)"
endif

install: program
	@cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

fuzz:
	@scripts/install-deps --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DWUMBIX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) build-sanitize $(FUZZ_BUILD)
