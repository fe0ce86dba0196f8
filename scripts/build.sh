#!/bin/bash
# Builds the programs and modules (optimised, without tests) into the
# installation folder build/bin. Expects the packages of scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCHMARKS=OFF
cmake --build build -j "$(nproc)"
