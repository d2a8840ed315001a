# Two entry points, both usable on a fresh Debian 12 machine as root:
#   make run   - install what is needed, build, start Velmora with a sample class book
#   make test  - install what is needed, build with AddressSanitizer and UBSan, run every test

PACKAGES := cmake ninja-build g++ pkg-config ccache qt6-base-dev libsqlite3-dev libssl-dev \
            libgtest-dev libbenchmark-dev libgsf-1-dev fonts-noto-cjk xvfb xauth imagemagick \
            python3 python3-xlrd sqlite3 time mdbtools-dev mdbtools \
            librsvg2-bin dpkg-dev file desktop-file-utils appstream shared-mime-info xdg-utils \
            libfile-mimeinfo-perl libxml2-utils debootstrap \
            libfreexl-dev libxlsxwriter-dev libuchardet-dev xlsx2csv \
            qt6-charts-dev libqt6opengl6-dev qt6-svg-dev poppler-utils \
            libicu-dev qt6-translations-l10n \
            libqt6sql6-sqlite libqpdf-dev

# Only `make fuzz` needs these: clang and its libFuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
CRASH_RUNS ?= 100

SAMPLE := build/sample/三一班.vmb
SHOT := shots/velmora.png

DEB = build/release/velmora_*.deb

.PHONY: setup run test build-release build-asan bench crashtest fuzz clean package check-deb screenshots

setup:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build-release: setup
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF
	cmake --build build/release

build-asan: setup
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
	cmake --build build/asan

run: build-release
	@mkdir -p build/sample shots
	@[ -f "$(SAMPLE)" ] || build/release/bin/velmora-sample --kind all --students 50 "$(SAMPLE)"
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  build/release/bin/velmora "$(SAMPLE)"; \
	else \
	  echo "No display found: starting Velmora under Xvfb and taking a screenshot."; \
	  xvfb-run -a -s "-screen 0 1280x800x24" build/release/bin/velmora --screenshot "$(SHOT)" "$(SAMPLE)" && \
	  echo "Screenshot written to $$(pwd)/$(SHOT)"; \
	fi

test: build-asan
	cd build/asan && ctest --output-on-failure -j2

# Every bulk write killed CRASH_RUNS times at random moments; prints the counts table.
# A release build of its own: a thousand kills under the sanitizers would take an hour
# (the short form in `make test` runs under them).
crashtest: setup
	cmake -S . -B build/crash -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=OFF
	cmake --build build/crash --target crashtest
	build/crash/bin/crashtest --runs $(CRASH_RUNS) --bin build/crash/bin \
	  $(if $(CRASH_SEED),--seed $(CRASH_SEED))

# Each fuzz target for FUZZ_SECONDS, starting from its checked-in corpus; what it
# finds lands in build/fuzz/findings/.
fuzz: setup
	@missing=$$(for p in $(FUZZ_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
	cmake --build build/fuzz --target fuzz_targets
	@mkdir -p build/fuzz/findings; status=0; \
	for source in fuzz/fuzz_*.cpp; do \
	  t=$$(basename $$source .cpp); mkdir -p build/fuzz/corpus/$$t; \
	  build/fuzz/bin/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/findings/$$t- build/fuzz/corpus/$$t fuzz/corpus/$$t \
	    >build/fuzz/$$t.log 2>&1 || status=1; \
	  printf '%-16s %12s executions in %ss, %s\n' $$t \
	    "$$(sed -n 's/^stat::number_of_executed_units: *//p' build/fuzz/$$t.log)" $(FUZZ_SECONDS) \
	    "$$(ls build/fuzz/findings/$$t-* 2>/dev/null | wc -l) findings"; \
	done; exit $$status
# The Debian package: build/release/velmora_VERSION_ARCH.deb
package: build-release
	rm -f $(DEB)
	cd build/release && cpack -G DEB
	@ls -l $(DEB)

# Installs the package on a fresh Debian 12 (debootstrap), checks it, removes it.
check-deb: package
	packaging/check-deb.sh $(DEB)

# The README's pictures, from a sample book through velmora --screenshot.
screenshots: build-release
	rm -rf build/shots && mkdir -p build/shots docs
	build/release/bin/velmora-sample --kind all --students 50 build/shots/三一班.vmb
	build/release/bin/velmora-sample --kind single --students 50 build/shots/三二班.vmb
	build/release/bin/velmora --screenshot docs/main-window.png build/shots/三一班.vmb
	build/release/bin/velmora --screenshot docs/entry-panel.png --view entry build/shots/三二班.vmb
	build/release/bin/velmora --screenshot docs/report.png --view report build/shots/三一班.vmb

bench: build-release
	bench/compare.sh

clean:
	rm -rf build shots
