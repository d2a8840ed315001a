# Two entry points, both usable on a fresh Debian 12 machine as root:
#   make run   - install what is needed, build, start Velmora with a sample class book
#   make test  - install what is needed, build with AddressSanitizer and UBSan, run every test

PACKAGES := cmake ninja-build g++ pkg-config ccache qt6-base-dev libsqlite3-dev libssl-dev \
            libgtest-dev libbenchmark-dev libgsf-1-dev fonts-noto-cjk xvfb xauth imagemagick \
            python3 python3-xlrd sqlite3 time libfreexl-dev libxlsxwriter-dev libuchardet-dev xlsx2csv

SAMPLE := build/sample/三一班.vmb
SHOT := shots/velmora.png

.PHONY: setup run test build-release build-asan bench clean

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

bench: build-release
	bench/compare.sh

clean:
	rm -rf build shots
