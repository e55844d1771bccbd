# The two commands a newcomer needs: `make run` and `make test`.
.PHONY: deps build run test package bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# Without a display the program serves its page to a browser instead.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then build/corvelo; else build/corvelo serve; fi

# As many tests at once as the machine has cores.
test: build
	@ctest --preset default --parallel $$(nproc)

# A Debian package of the program: build/corvelo_<version>_<arch>.deb.
package: build
	@cmake --build --preset default --target package

bench: build
	@cmake --build --preset default --target run_timing_bench
	@bench/run

clean:
	@rm -rf build
