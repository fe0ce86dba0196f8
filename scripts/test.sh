#!/bin/bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then builds every fuzz
# target with clang and runs each for a few seconds (scripts/fuzz-smoke.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
BUILD=${KV_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_WERROR=ON
cmake --build "$BUILD" -j "$(nproc)"
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" --timeout 600)
bash scripts/fuzz-smoke.sh
