# Two entry points, both usable on a fresh Debian 12 machine as root:
#   make run   - install what is needed, build, start Velmora with a sample class book
#   make test  - install what is needed, build with AddressSanitizer and UBSan, run every test

PACKAGES := cmake ninja-build g++ pkg-config ccache qt6-base-dev libsqlite3-dev libssl-dev \
            libgtest-dev libbenchmark-dev libgsf-1-dev fonts-noto-cjk xvfb xauth imagemagick \
            python3 python3-xlrd sqlite3 time \
            librsvg2-bin dpkg-dev file desktop-file-utils appstream shared-mime-info xdg-utils \
            libfile-mimeinfo-perl libxml2-utils debootstrap

SAMPLE := build/sample/三一班.vmb
SHOT := shots/velmora.png

DEB = build/release/velmora_*.deb

.PHONY: setup run test build-release build-asan bench clean package check-deb screenshots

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
