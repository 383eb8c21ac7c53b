# The commands of the README: `make run`, `make test`, and for Windows `make windows` and
# `make windows-test`. Each installs what is missing first.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= 2

.PHONY: setup configure build run test bench demo windows windows-test clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/PalmshoreLauncher $(ARGS)

# The tests labelled "wine" need the Windows build; `make windows-test` runs them.
test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure -LE wine

# The whole road of a build in the window, from a fixture disc to the Play screen, with the tests'
# stand-ins for the game's code, toolchain and .NET served from this computer (tests/fixtures/pipeline).
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target palmshore_demo
	$(BUILD)/tests/fixtures/pipeline/palmshore_demo $(BUILD)/demo

# Every benchmark runs, even after one has failed; then the target fails if any of them did.
bench: build
	@failed=""; for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || failed="$$failed $$(basename $$b)"; done; \
	  if [ -n "$$failed" ]; then echo "benchmarks that could not measure:$$failed" >&2; exit 1; fi

# PalmshoreLauncher.exe, cross-built with MinGW-w64 against libraries that
# scripts/build-windows-deps.sh builds once and keeps outside the clone.
windows: setup
	@prefix=$$(bash scripts/build-windows-deps.sh) && \
	  cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DPALMSHORE_WINDOWS_PREFIX="$$prefix" -DPALMSHORE_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target PalmshoreLauncher
	@echo "$(WINDOWS_BUILD)/src/PalmshoreLauncher.exe $(WINDOWS_BUILD)/src/PalmshoreLauncher.com $(WINDOWS_BUILD)/src/THIRD-PARTY-NOTICES.txt"

# The Windows build's tests under Wine (set to report Windows 10, as users run), then the Windows
# launcher beside the Linux one.
windows-test: windows build
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cmake -S . -B $(BUILD) -DPALMSHORE_WINDOWS_BUILD_DIR="$(abspath $(WINDOWS_BUILD))" >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target wine_cli_test
	sh scripts/wine.sh wineboot --init
	sh scripts/wine.sh winecfg -v win10
	cd $(WINDOWS_BUILD) && ctest -j $(JOBS) --output-on-failure
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure -L wine

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
