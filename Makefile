# Thin wrapper over CMake, whose build configurations are the presets of
# CMakePresets.json (native, sanitize, win64, win32, arm64, armhf, i386, dos, dos-tests,
# fault, fault-asan, fuzz), named here, by the check scripts and by the release; a
# configure, build and test in one is the workflow preset of that name. `make demo`
# builds the program (only) and runs it on the bundled example, `make check` runs the
# whole test suite (a release build and an AddressSanitizer + UndefinedBehaviorSanitizer
# build).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
export JOBS
# A workflow preset's build and test steps take their parallelism from these.
WORKFLOW = CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) CTEST_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset

.PHONY: all build program demo check check-release check-sanitize clean

all: build

build:
	cmake --preset native
	cmake --build build -j $(JOBS)

# The program alone, without the tests.
program:
	cmake --preset native
	cmake --build build -j $(JOBS) --target gongwise

demo: program
	@mkdir -p out
	./build/gongwise examples/bell-on.dat out/page
	@echo "Wrote out/PAGE.ANS and out/PAGE.BBS:"
	@ls -l out/PAGE.ANS out/PAGE.BBS
	@echo "--- out/PAGE.BBS ---"
	@tr -d '\r' < out/PAGE.BBS
	@echo "--- out/PAGE.ANS (code page 437 shown as UTF-8) ---"
	@iconv -f CP437 -t UTF-8 out/PAGE.ANS | tr -d '\r'

check: check-release check-sanitize

check-release:
	$(WORKFLOW) native

check-sanitize:
	$(WORKFLOW) sanitize

clean:
	rm -rf build build-sanitize build-dos build-dos-tests build-check-dist out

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
#                       page's lint; fails on any finding. The static checks
#                       read the build of the DOS table tests (dos-tests),
#                       which holds every source of the native build and the
#                       DOS drivers of the table, so its configure needs
#                       what make check-dos needs (dosbox, nasm, mtools)
.PHONY: package check-package picture hygiene
package: build
	cd build && cpack -G DEB

check-package: build
	scripts/check-package build

picture: program
	scripts/render-notice-picture build/gongwise

hygiene:
	cmake --preset dos-tests
	scripts/check-hygiene build-dos-tests

# Releases (scripts/make-release, scripts/check-dist):
#   make release        writes dist/: the Debian packages for amd64, arm64,
#                       armhf and i386, the static Linux tarballs, the Windows
#                       (64- and 32-bit) and DOS
#                       archives, the FreeDOS package, the source archive and
#                       SHA256SUMS, reusing the build directories of the
#                       checks; works in the unpacked source archive too
#   make check-dist     checks dist/ (root): every archive member's order,
#                       mode, owner and date, lintian, sha256sum -c, the amd64
#                       package installed, the systemd units, every program
#                       run on the examples (arm64 and armhf under qemu-user,
#                       Windows under wine, DOS under DOSBox), the manual's
#                       Windows and DOS examples as written, the Linux
#                       tarballs installed, the source archive built and
#                       unit-tested
#   make check-units    the amd64 package's example systemd units under a
#                       real systemd: a minimal Debian root (debootstrap)
#                       booted with systemd-nspawn -b (root); skipped, with
#                       the reason, where it cannot boot
#   make check-checkers the release checks on a release with one fault
#                       planted at a time (a copy of dist/): check-dist,
#                       check-reproducible --compare and check-units must
#                       each fail on every one (root)
#   make check-reproducible
#                       two releases of HEAD, in a fresh clone and in its
#                       source archive unpacked, at different paths, under
#                       other umasks, time zones and locales: the same
#                       SHA256SUMS, else diffoscope shows why
.PHONY: release check-dist check-units check-checkers check-reproducible
release:
	scripts/make-release dist

check-dist:
	scripts/check-dist dist

check-units:
	scripts/check-units dist

check-checkers:
	scripts/check-checkers dist

check-reproducible:
	scripts/check-reproducible

# The other targets, cross-built and tested under emulation:
#   make check-win64    64-bit Windows (mingw-w64), tests under wine (first
#                       the prefix's boot against stand-ins for wine)
#   make check-win32    32-bit Windows, XP SP3 and later (mingw-w64), the
#                       same under 32-bit wine in a pure 32-bit prefix, and
#                       again with the prefix set to XP
#   make check-arm64    Linux on 64-bit ARM (static), tests under qemu-user
#   make check-armhf    Linux on 32-bit ARM, armhf (static), tests under
#                       qemu-user on a Cortex-A7
#   make check-i386     Linux on 32-bit x86 (static), tests run natively
.PHONY: check-win64 check-win32 check-arm64 check-armhf check-i386
check-win64:
	scripts/check-windows win64 build-win64

check-win32:
	scripts/check-windows win32 build-win32

check-arm64:
	scripts/check-arm arm64

check-armhf:
	scripts/check-arm armhf

check-i386:
	$(WORKFLOW) i386

# MS-DOS, a real-mode .COM program for a 386 or later:
#   make dos        build-dos/GONGWISE.COM (clang -m16, freestanding, ld.lld)
#   make check-dos  runs it on the behaviour table under DOSBox and, with
#                   GONGWISE_FREEDOS_IMAGE the path of a FreeDOS boot
#                   diskette and GONGWISE_MSDOS_IMAGE that of an MS-DOS 4.00
#                   one, under FreeDOS and MS-DOS 4.00 in qemu (the Linux
#                   program's run of the table is part of make check)
.PHONY: dos check-dos
dos:
	$(WORKFLOW) dos

check-dos: dos
	GONGWISE_FREEDOS_IMAGE="$(GONGWISE_FREEDOS_IMAGE)" GONGWISE_MSDOS_IMAGE="$(GONGWISE_MSDOS_IMAGE)" \
	  $(WORKFLOW) dos-tests

# Fault tests of the release program (tests/fault/), also part of `make check`:
#   make sweep       every system call of a run failing in turn, under strace
#   make stress      200 nodes at once on one notice, release and sanitizer builds
#   make limits      every allocation failing in turn, and file-size limits
# and the libFuzzer targets (fuzz/, clang with its sanitizer run-time):
#   make fuzz-smoke  each target for FUZZ_SECONDS seconds (30), as CI runs them
#   make fuzz-long   each target for FUZZ_LONG_SECONDS seconds (600)
# New inputs go to build-fuzz/corpus/TARGET, crashes to build-fuzz/artifacts.
FUZZ_SECONDS ?= 30
FUZZ_LONG_SECONDS ?= 600
FUZZ_TARGETS = command_line resolve_file_name status_record

.PHONY: sweep stress limits fuzz-build fuzz-smoke fuzz-long
sweep:
	$(WORKFLOW) sweep

stress:
	$(WORKFLOW) stress
	$(WORKFLOW) stress-asan

limits:
	$(WORKFLOW) limits

fuzz-build:
	cmake --preset fuzz
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz-smoke: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_SECONDS)

fuzz-long: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_LONG_SECONDS)

.PHONY: fuzz-run
fuzz-run:
	@mkdir -p build-fuzz/artifacts
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "== fuzz_$$t for $(SECONDS) s"; \
	  build-fuzz/fuzz/fuzz_$$t -max_total_time=$(SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/artifacts/$$t- build-fuzz/corpus/$$t fuzz/corpus/$$t \
	    2>build-fuzz/fuzz_$$t.log; status=$$?; \
	  grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==|invariant broken|SUMMARY)' build-fuzz/fuzz_$$t.log; \
	  if [ $$status -ne 0 ]; then echo "fuzz_$$t failed; see build-fuzz/fuzz_$$t.log"; exit 1; fi; \
	done
