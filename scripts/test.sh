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
# A test whose only fault is the leak checker's own crash at exit (see
# leak-checker-faults.py) runs once more; any other failure fails the run.
if ! (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" --timeout 600); then
    python3 scripts/leak-checker-faults.py "$BUILD/Testing/Temporary" || exit 1
    echo "Running again the tests above whose leak checker crashed after they passed"
    (cd "$BUILD" && ctest --rerun-failed --output-on-failure --timeout 600)
fi
bash scripts/fuzz-smoke.sh
