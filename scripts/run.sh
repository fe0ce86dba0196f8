#!/bin/bash
# Installs what is needed, builds the installation folder build/bin and runs
# the main job on the embedded default.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCHMARKS=OFF
cmake --build build -j "$(nproc)"
echo "Built the installation folder $(pwd)/build/bin:"
ls build/bin
echo
echo "Checking the installation:"
build/bin/KvSmtpSvc check
