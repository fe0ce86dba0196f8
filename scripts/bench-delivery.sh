#!/bin/bash
# Messages per second through "KvSmtpSvc deliver" with the sink and the
# processing library (the personal signature of scripts/run.sh, with its
# directory look-ups), one process per message and all messages in one
# batch, beside altermime adding a static text and HTML disclaimer to the
# same messages. Run by hand as root:
#
#   bash scripts/bench-delivery.sh [MESSAGES]     (default 40)
#
# Works in a temporary installation folder; build/bin is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

COUNT=${1:-40}
RUNS=${KV_BENCH_RUNS:-10}
SAMPLE=scripts/sample
CORPUS=processor/tests/data/e2e
ENVELOPE="--sender=anna@example.com --recipient=bob@example.org --local-domain=example.com"

bash scripts/setup.sh --bench
bash scripts/build.sh

WORK=$(mktemp -d /tmp/kv-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
INST=$WORK/installation

echo "== Installation in $INST"
mkdir -p "$INST"
cp -a build/bin/KvSmtpSvc build/bin/KvOrdzSettingsTool build/bin/*.so build/bin/Data "$INST/"
cp -a "$SAMPLE/Templates" "$INST/"
cp "$SAMPLE/Data/directory.ldif" "$INST/Data/"
"$INST/KvOrdzSettingsTool" enable 2 --senders=internal --recipients=external > /dev/null
(cd "$INST" && ./KvSmtpSvc register KvOrdzSink.so)

echo "== $COUNT messages"
# The sample message and the plain, HTML, alternative and attachment
# messages of the processing library's corpus, in turn.
SOURCES=("$SAMPLE/message.eml")
for name in plain-outgoing alternative-1252 forward-html html-fragment mixed-attachments related-pictures \
            reply-plain plain-latin1-qp; do
  SOURCES+=("$CORPUS/$name/in.eml")
done
mkdir -p "$WORK/messages"
for ((i = 0; i < COUNT; i++)); do
  cp "${SOURCES[i % ${#SOURCES[@]}]}" "$WORK/messages/$(printf 'm%04d.eml' "$i")"
done
du -sh "$WORK/messages" | cut -f1 | sed 's/^/total size: /'

# altermime's disclaimers: the signature the sink makes for the sender, fixed.
printf '%s\n' "-- " "Anna Kowalska, Sales Manager" "Sales" "Example Trading Ltd." "Phone: +48 22 555 01 02" \
  > "$WORK/disclaimer.txt"
printf '%s\n' '<p style="font-family: Arial, sans-serif; font-size: 10pt; color: #333333"><b>Anna Kowalska</b>, Sales Manager<br>' \
  'Sales<br>Example Trading Ltd.<br>Phone: +48 22 555 01 02</p>' > "$WORK/disclaimer.html"

# One check before timing: the sink adds the footer.
"$INST/KvSmtpSvc" deliver $ENVELOPE --output="$WORK/check" "$WORK/messages/m0000.eml" > /dev/null
grep -q "Anna Kowalska, Sales Manager" "$WORK"/check/* || { echo "no footer in the delivered message" >&2; exit 1; }

echo "== hyperfine ($RUNS runs each)"
hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/results.json" \
  --prepare "rm -rf $WORK/out" \
  --prepare "rm -rf $WORK/out" \
  --prepare "rm -rf $WORK/out; mkdir $WORK/out" \
  -n "KvSmtpSvc deliver, one process per message" \
  "for f in $WORK/messages/*.eml; do $INST/KvSmtpSvc deliver $ENVELOPE --output=$WORK/out \$f; done" \
  -n "KvSmtpSvc deliver, one batch" \
  "$INST/KvSmtpSvc deliver $ENVELOPE --output=$WORK/out $WORK/messages/*.eml" \
  -n "altermime, one process per message" \
  "for f in $WORK/messages/*.eml; do altermime --input=- --disclaimer=$WORK/disclaimer.txt --disclaimer-html=$WORK/disclaimer.html < \$f > $WORK/out/\${f##*/}; done"

echo
echo "== Messages per second ($COUNT messages per run)"
python3 - "$WORK/results.json" "$COUNT" <<'EOF'
import json
import sys

results = json.load(open(sys.argv[1]))["results"]
count = int(sys.argv[2])
for result in results:
    mean, stddev = result["mean"], result["stddev"] or 0.0
    print(f"{result['command']:<45} {count / mean:9.1f} msg/s   ({mean * 1000 / count:.2f} ms per message, "
          f"±{stddev / mean * 100:.0f} %)")
EOF
