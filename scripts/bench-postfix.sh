#!/bin/bash
# Messages per second through a real Postfix: the resident "KvSmtpSvc
# serve" before Postfix's queue and after it, beside the two roads that
# filter nothing (a before-queue proxy, an after-queue content filter, each
# straight to Postfix's re-injection port), altermime as a pipe filter and
# Postfix alone, with serve's share of each, in one private Postfix instance
# (smtp-source in, smtp-sink out), on the same generated messages of 5 KB,
# 50 KB and 2.7 MB; counts that no message was lost or doubled. Run by hand
# as root:
#
#   bash scripts/bench-postfix.sh [MESSAGES [OPTIONS]]   (default 400 of 5 KB)
#
# OPTIONS choose roads, sizes and runs, e.g. --roads=before,proxy --sizes=50k
# --runs=3 (listed at the top of scripts/bench_postfix.py).
#
# Works in a temporary folder; build/bin and the machine's own Postfix are
# left as they are. scripts/bench-delivery.sh measures the other roads.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --bench
bash scripts/build.sh
python3 scripts/bench_postfix.py "$PWD" build/bin "${1:-400}" "${@:2}"
