# Front door of the Tarvo suite.
#   make demo   installs what is missing, builds build/ and runs the suite's main job
#   make test   installs what is missing, builds build-check/ with sanitizers and runs every test
NPROC := $(shell nproc)

.PHONY: all deps demo test build build-check bench clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_TESTS=OFF
	cmake --build build -j $(NPROC)

demo: build
	scripts/demo build

build-check: deps
	cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON
	cmake --build build-check -j $(NPROC)

test: build-check
	cd build-check && ctest --output-on-failure -j $(NPROC)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_TESTS=OFF -DTARVO_BENCH=ON
	cmake --build build-bench -j $(NPROC)

clean:
	rm -rf build build-check build-bench
