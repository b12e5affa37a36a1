# Front door: `make test` and (later) `make run`; everything installs what it needs first.
JOBS ?= $(shell nproc)
WERROR := $(if $(CI),ON,OFF)
# Worktrees and rebuilds share compiled objects when ccache is there.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: deps configure build test bench run clean

deps:
	@bash scripts/setup-deps.sh

configure: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DBREVANE_SANITIZE=ON -DBREVANE_WERROR=$(WERROR) $(LAUNCHER) >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

test: build
	@cd build && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DBREVANE_SANITIZE=OFF -DBREVANE_WERROR=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

run: build
	@bash scripts/run-server.sh

clean:
	rm -rf build build-bench
