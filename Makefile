# The two everyday commands: `make run` and `make test`. `make bench` runs the benchmarks.
JOBS ?= $(shell nproc)
BUILD_APP := build/app
BUILD_TEST := build/test
BUILD_BENCH := build/bench

.PHONY: setup run test bench build install clean format

setup:
	@./scripts/setup

build: setup
	cmake -S . -B $(BUILD_APP) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENZA_TESTS=OFF
	cmake --build $(BUILD_APP) -j $(JOBS) --target quenza

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		./scripts/with_xvfb $(BUILD_APP)/app/quenza; \
	else \
		$(BUILD_APP)/app/quenza; \
	fi

# Installs into ~/.local (PREFIX=... for another place) and registers the "quenza" URL scheme.
PREFIX ?= $(HOME)/.local
install: setup
	cmake -S . -B $(BUILD_APP) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENZA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD_APP) -j $(JOBS) --target quenza
	cmake --install $(BUILD_APP)
	-update-desktop-database $(PREFIX)/share/applications 2>/dev/null
	-xdg-mime default com.ostrel.thequenza.desktop x-scheme-handler/quenza 2>/dev/null

test: setup
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENZA_SANITIZE=ON -DQUENZA_TESTS=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENZA_TESTS=OFF -DQUENZA_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	@for b in $(BUILD_BENCH)/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; "$$b" || exit 1; fi; done

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
