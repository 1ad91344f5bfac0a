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
