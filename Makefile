# Thin wrapper over CMake: `make demo` builds and runs the program on the
# bundled example, `make check` runs the whole test suite (a release build
# and an AddressSanitizer + UndefinedBehaviorSanitizer build).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo check check-release check-sanitize clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

demo: build
	@mkdir -p out
	./build/gongwise examples/bell-on.dat out/page
	@echo "Wrote out/PAGE.ANS and out/PAGE.BBS:"
	@ls -l out/PAGE.ANS out/PAGE.BBS
	@echo "--- out/PAGE.BBS ---"
	@tr -d '\r' < out/PAGE.BBS
	@echo "--- out/PAGE.ANS (code page 437 shown as UTF-8) ---"
	@iconv -f CP437 -t UTF-8 out/PAGE.ANS | tr -d '\r'

check: check-release check-sanitize

check-release: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

check-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGONGWISE_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-sanitize out

# `make bench` times the release program against bench/limit.c and the
# shell script bench/peer.sh and prints the figures (see bench/run).
.PHONY: bench
bench: build
	bench/run build/gongwise

# Sysop-facing artefacts and code hygiene:
#   make package        the Debian package, build/gongwise_VERSION_ARCH.deb
#   make check-package  makes it, installs it with dpkg, runs the installed
#                       program on the examples, checks `man -w gongwise`,
#                       removes it (root)
#   make picture        renders docs/notice-on.png and docs/notice-off.png
#                       from the program's real output (ansilove)
#   make hygiene        clang-format, clang-tidy, cppcheck and the manual
#                       page's lint; fails on any finding
.PHONY: package check-package picture hygiene
package: build
	cd build && cpack -G DEB

check-package: build
	scripts/check-package build

picture: build
	scripts/render-notice-picture build/gongwise

hygiene:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	scripts/check-hygiene build

# The other targets, cross-built and tested under emulation:
#   make check-win64    64-bit Windows (mingw-w64), tests under wine
#   make check-arm64    Linux on 64-bit ARM (static), tests under qemu-user
.PHONY: check-win64 check-arm64
check-win64:
	scripts/check-win64 build-win64

check-arm64:
	scripts/check-arm64 build-arm64
