# Front door: `make test` and `make run`; everything installs what it needs first.
JOBS ?= $(shell nproc)
# ctest's slots: two a core; a test that computes takes two, one that mostly waits one
# (cmake/BrevaneTests.cmake, cmake/waiting-tests.txt).
TEST_SLOTS = $(shell expr 2 \* $(JOBS))
# Warnings fail every build of `make build`, the work's as CI's: one set of compiler flags, so a
# clean clone in CI hits what the work compiled (`make build WERROR=OFF` for a build of one's own).
WERROR ?= ON
# Worktrees, clones and rebuilds share compiled objects when ccache is there (deps installs it; the
# check runs when a recipe needs it, after deps). Paths under this folder reach ccache relative to
# the build folder, so a clone anywhere else hits what this one compiled.
LAUNCHER = $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build test systest tsan bench fuzz release run clean

deps:
	@bash scripts/setup-deps.sh

# The benchmarks build here too (not run): a change that breaks one fails the build of the tests.
configure: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DBREVANE_SANITIZE=ON -DBREVANE_BENCH=ON -DBREVANE_WERROR=$(WERROR) $(LAUNCHER) >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

test: build
	@cd build && LSAN_OPTIONS="suppressions=$(CURDIR)/cmake/lsan.supp $(LSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(TEST_SLOTS) --timeout 600 -LE long

# The system tests labelled "long" (minutes each: they wait out the partner link's dead time).
systest: build
	@cd build && LSAN_OPTIONS="suppressions=$(CURDIR)/cmake/lsan.supp $(LSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(TEST_SLOTS) --timeout 1200 -L long

# Thread and lock tests under ThreadSanitizer, in their own build folder. A suite runs here when
# its name matches TSAN_TESTS (ctest names it <program>.<Suite>): name a suite ...Thread...,
# ...Lock... or ...Queue... (or widen the pattern) to have it checked; `make tsan TSAN_TESTS=DBThread`
# narrows it. The suites that start real brevane processes run too: a report in a server fails its
# test through the exit code. The "long" system tests stay out, as in `make test`. The suites from
# LocalCallback on have cases on threads under other names.
TSAN_TESTS ?= Thread|Lock|Queue|Link|Event|Wait|Concurren|GroupTrees|DataTableCache|TerminalMonitorSocket|RawExchange|ConnectionDispatch|Tftp|MonitorSession|Boot|UnknownTerminal|BrevaneConsolePort|BrevaneProcess|SyncPair|SyncTrio|SyncMixedLoad|SyncWithScriptedPeer|TerminalCommandNotices|ConsistencyCheck|Relay|LocalCallback|LogFileTest|VMWareMgr|ServerManager|ServerQuery|CookieArray|SettingsFile
tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DBREVANE_TSAN=ON -DBREVANE_SANITIZE=OFF -DBREVANE_WERROR=$(WERROR) $(LAUNCHER) >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/cmake/tsan.supp $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(TEST_SLOTS) --timeout 600 -LE long -R '$(TSAN_TESTS)'

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DBREVANE_SANITIZE=OFF -DBREVANE_WERROR=OFF -DBREVANE_BENCH=ON $(LAUNCHER) >/dev/null
	@cmake --build build-bench -j $(JOBS) --target bench_all
	@bash scripts/fetch-bench-servers.sh build-bench
	@bash scripts/run-benches.sh build-bench/bench

# libFuzzer runs of every fuzz target, FUZZ_SECONDS each, JOBS at once; findings go to build-fuzz/findings/.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DBREVANE_FUZZ=ON -DBREVANE_WERROR=OFF $(LAUNCHER) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) bash scripts/fuzz.sh build-fuzz

# What a plant runs: optimised, without sanitizers, in build-release/: the server, the console and
# the terminal-capability generator. Warnings do not stop it: a newer compiler's warning at -O2 must
# not keep a user from running the server.
release: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBREVANE_SANITIZE=OFF -DBREVANE_WERROR=OFF $(LAUNCHER) >/dev/null
	@cmake --build build-release -j $(JOBS) --target brevane corviskline make-termcap

run: release
	@bash scripts/run-server.sh

clean:
	rm -rf build build-release build-bench build-tsan build-fuzz
