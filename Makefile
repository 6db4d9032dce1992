# make run [DIR=path]: build and start the REPL in DIR (default: a demo tree under build/demo).
# make test: build and run the whole test suite.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO := $(BUILD)/demo

.PHONY: all deps build test run clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
ifdef DIR
	@cd "$(DIR)" && "$(CURDIR)/$(BUILD)/wumbix"
else
	@if [ ! -d $(DEMO)/.wumbix ]; then \
	  mkdir -p $(DEMO)/notes $(DEMO)/src && \
	  echo "Plans for the week." > $(DEMO)/notes/plan.md && \
	  echo "Ideas worth keeping." > $(DEMO)/notes/ideas.md && \
	  echo "int main() {}" > $(DEMO)/src/main.cpp && \
	  echo "A demo working tree." > $(DEMO)/README.txt && \
	  cd $(DEMO) && "$(CURDIR)/$(BUILD)/wumbix" init; \
	fi
	@cd $(DEMO) && "$(CURDIR)/$(BUILD)/wumbix"
endif

clean:
	rm -rf $(BUILD)
