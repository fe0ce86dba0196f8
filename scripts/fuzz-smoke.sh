#!/bin/bash
# Builds every libFuzzer target with clang (-DKV_FUZZ=ON, AddressSanitizer
# and UndefinedBehaviorSanitizer, no tests or benchmarks) in a folder of its
# own and runs each from its seeds for a few seconds, several at a time;
# fails when one was not built or stops.
#   KV_FUZZ_BUILD_DIR  the build folder (default build-fuzz)
#   KV_FUZZ_SECONDS    how long each target runs (default 5)
#   KV_FUZZ_JOBS       build jobs (default: the number of cores)
#   KV_FUZZ_TARGETS    the targets to run (default: all)
# The processing memory target for an hour, as before a release:
#   KV_FUZZ_TARGETS=processing_memory_fuzzer KV_FUZZ_SECONDS=3600 bash scripts/fuzz-smoke.sh
# Its own bound (a few bytes per message byte) stops it long before
# libFuzzer's limits of resident and of one allocation (4 GB each) would.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${KV_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${KV_FUZZ_SECONDS:-5}
# Optimised, with line tables for the stack of a finding: quick to build
# and to run.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DKV_FUZZ=ON -DKV_SANITIZE=ON -DKV_WERROR=ON \
    -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
cmake --build "$BUILD" --target fuzzers -j "${KV_FUZZ_JOBS:-$(nproc)}"
# The fuzz targets that read mail hold GMime's charset converters as the
# programs do.
bound=$(sh platform/cdo/tests/gmime-opens-bound.sh "$BUILD/fuzz") || { echo "$bound" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target from a copy of its seeds (it adds what it finds to that
# folder, so the repository's corpora stay as they are); its temporary files
# (an installation folder) go with $work. Leaves NAME.ok or NAME.failed.
run_one() {
    local name=$1 program="$BUILD/fuzz/$1" corpus="$work/$1" seed
    mkdir -p "$corpus"
    while IFS= read -r seed; do
        [ -n "$seed" ] && cp -r "$seed" "$corpus/"
    done < "$BUILD/fuzz/$name.seeds"
    if TMPDIR="$work" "$program" -max_total_time="$SECONDS_EACH" -timeout=60 -rss_limit_mb=4096 \
            -malloc_limit_mb=4096 -artifact_prefix="$work/$name-" "$corpus" > "$work/$name.log" 2>&1; then
        touch "$work/$name.ok"
    else
        touch "$work/$name.failed"
    fi
}

names=()
for seeds in "$BUILD"/fuzz/*.seeds; do
    name=$(basename "$seeds" .seeds)
    [ -z "${KV_FUZZ_TARGETS:-}" ] || [[ " $KV_FUZZ_TARGETS " == *" $name "* ]] || continue
    names+=("$name")
done
if [ ${#names[@]} -eq 0 ]; then
    echo "fuzz: no fuzz target was configured" >&2
    exit 1
fi
parallel=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
running=0
for name in "${names[@]}"; do
    if [ ! -x "$BUILD/fuzz/$name" ]; then
        touch "$work/$name.failed"
        echo "fuzz: $name was not built" > "$work/$name.log"
        continue
    fi
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$name" &
    running=$((running + 1))
done
wait || true

failed=()
for name in "${names[@]}"; do
    if [ -e "$work/$name.ok" ]; then
        echo "fuzz: $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$name.log" | tail -1)"
    else
        echo "fuzz: $name stopped; its output and the input it stopped on:" >&2
        tail -n 60 "$work/$name.log" >&2
        for artifact in "$work/$name"-*; do
            [ -f "$artifact" ] && { echo "--- $artifact (base64)" >&2; base64 "$artifact" >&2; }
        done
        failed+=("$name")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: stopped: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: all ${#names[@]} targets ran ${SECONDS_EACH} s each"
