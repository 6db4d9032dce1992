# make run [DIR=path]: build the program and start the REPL in DIR (default: a demo tree under
#   build/demo); a DIR without .wumbix/ is initialised first.
# make test: build everything and run the whole test suite.
# make install [PREFIX=path]: install wumbix into PREFIX/bin (default /usr/local).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEMO := $(BUILD)/demo
WUMBIX := $(CURDIR)/$(BUILD)/wumbix
LOG := $(BUILD)/build.log

.PHONY: all deps configure build program test run install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program, and quiet unless the build fails: make run shows the REPL, not build noise.
program: configure
	@echo "Building wumbix..."
	@cmake --build $(BUILD) -j $(JOBS) --target wumbix >$(LOG) 2>&1 || { cat $(LOG); exit 1; }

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
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD)
