#!/bin/bash
# The resident service's memory after large messages (scripts/bench_serve_memory.py):
# serve's resident memory right after 1, 8 and 16 large messages of clients
# and 1 and 2 large pickup files, while the reserve is kept warm and two
# minutes after them, beside the reserve the README names. Each round waits
# the real two minutes and more; not run in CI. As root, with the packages
# of "scripts/setup.sh --bench":
#
#   bash scripts/bench-serve-memory.sh [COUNTxSIZE_MB[p] ...]   (default 1x20 8x10 16x30 1x30p 2x25p; p: pickup files)
#
# KV_BENCH_BIN=FOLDER measures programs built already instead of building build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${KV_BENCH_BIN:-}" ]; then
  BIN=$(cd "$KV_BENCH_BIN" && pwd)
else
  bash scripts/build.sh > /dev/null
  BIN=build/bin
fi
echo "== $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes)"
python3 scripts/bench_serve_memory.py "$PWD" "$BIN" "$@"
