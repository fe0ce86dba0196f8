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
# GCC's leak checker takes a loaded library's thread-local block that starts
# 16 bytes past a page for an old glibc layout, reads its bounds from the
# heap chunk's header in front of it and crashes scanning them, after the
# test passed. Where a block lands follows the heap's history (the same test
# crashes in one folder and not in another). glibc's own table of the blocks
# is on the heap, so the checker finds them without following the calls.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" --timeout 600)
bash scripts/fuzz-smoke.sh
