#!/bin/bash
# The delivery benchmark: Ordanza beside altermime, on the same messages, in
# one run on this machine, so that the ratios compare like with like:
#
#   1. one process per message: "KvSmtpSvc deliver" with the sink and the
#      processing library (the personal signature of scripts/run.sh, with its
#      directory look-ups) against altermime adding a fixed text and HTML
#      disclaimer, for 5 KB plain, a 50 KB HTML reply, 2.7 MB and 50 MB with
#      an attachment (scripts/bench-messages.py writes them);
#   2. a batch in one process: the same messages, BATCH at a time, per
#      message, against altermime's one process per message;
#   3. the peak memory of one delivery, against the limit of 3 bytes per
#      message byte + 20 MB; and against 3 bytes per byte + 100 MiB: of a
#      20 MB and a 60 MB pickup file drained by one deliver, of one of LF
#      line ends at the size cap (64 MB), of 50 MB with LF line ends on
#      standard input (the pipe road), of a 50 MB TNEF message by deliver
#      and through serve;
#   4. the instructions of one process per message (callgrind): unlike
#      times, they do not depend on what else the machine runs;
#   5. the processing library in-process (processor_message_benchmark,
#      Google Benchmark), beside GMime alone parsing and writing the same
#      messages, with the time of 10 MB bodies against 1 MB;
#   6. the resident service through Postfix: scripts/bench-postfix.sh;
#   7. the resident service on its own (scripts/bench_serve.py): the time of
#      10 MB plain and HTML bodies against 1 MB, one message after another;
#   8. the hostile messages of scripts/hostile-messages.py: the time and peak
#      memory of one delivery each, beside GMime alone reading and writing
#      the same file (scripts/gmime-alone.c), against the limit of 3 bytes
#      per message byte + 100 MB (the forms of the MIME limits among them:
#      a 10 MB digest of a million fields, 100,000 parts behind a comment,
#      a To: of 3 million empty groups, 1.1 million angle addresses without
#      commas, Content-Type parameters separated by blanks, 100,000 parts
#      under an 8-bit boundary; the header forms GMime decodes, each at
#      1 MB and 10 MB, with the time of 10 MB against 1 MB; and names of
#      ordinary mail: padded encoded words, charsets taking turns, spelled
#      with stray bytes GMime keeps and glibc drops, RFC 2231 parameters,
#      each mix against the same words in one charset; a From whose encoded words
#      decode to 45,000 group openings, to 1.35 million addresses (3.6 MB)
#      or to encoded words in 8 charsets against one, two From fields,
#      4,900 parameters in each of 255 parts, 5 and 12 Subject fields of
#      3.9 MB; and at 10 MB and 50 MB the forms whose processing held many
#      times their size: a TNEF message whose compressed RTF body expands 8
#      times, one with only a plain-text body in code page 1251 (also at
#      1.5 MB), one whose property list holds 8-byte properties, a header
#      field folded into blank lines with CR LF and with bare CRs; a one-word
#      Subject of 52.4 MB). A delivery or GMime run past
#      KV_BENCH_TIME_LIMIT seconds (default 60) is stopped. Then the same
#      messages through serve (scripts/bench_serve_hostile.py): time, the
#      service's peak memory for each against the same limit, the answer.
#   9. the big HTML bodies of scripts/big-bodies.py (50 MB in one line and
#      in ordinary lines; the 52 MB one-line text is a hostile message): the
#      same, against the same limit.
#  10. the pipe road beside an earlier build (scripts/bench_pipe_road.py):
#      one process per 5 KB message on standard input, handed to a program,
#      from this build and from KV_BENCH_OLD_BIN (programs built already) or
#      KV_BENCH_OLD_COMMIT (built here; default 347c0c8, the last commit
#      before folders were walked one name at a time), beside altermime:
#      time and CPU of runs taken in turn, system calls and instructions.
#
# Run by hand as root:
#
#   bash scripts/bench-delivery.sh [BATCH]    (default 200; 2.7 MB: a quarter)
#
# KV_BENCH_RUNS sets the runs per timing (default 20; 3 for 50 MB). Times
# depend on the machine's load, printed at the start and the end; prefer the
# instruction counts to compare two runs. Works in a temporary installation
# folder; build/bin is left as it is.
#
# KV_BENCH_BIN names a folder of programs built already (optimised) to use
# instead of building build/bin, with the in-process benchmark beside it in
# ../bench; KV_BENCH_SECTIONS the sections to run (default "1 2 3 4 5 7 8 9 10");
# KV_BENCH_HOSTILE the hostile messages of section 8 to deliver (names of
# scripts/hostile-messages.py, or of its header forms for both sizes; default
# all), KV_BENCH_HOSTILE_SERVE those to send through serve (whole names, as
# FORM-1m; default all).
set -euo pipefail
cd "$(dirname "$0")/.."

BATCH=${1:-200}
RUNS=${KV_BENCH_RUNS:-20}
TIME_LIMIT=${KV_BENCH_TIME_LIMIT:-60}
SAMPLE=scripts/sample
ENVELOPE="--sender=anna@example.com --recipient=bob@example.org --local-domain=example.com"
MESSAGES=(plain-5k html-reply-50k attachment-2.7m attachment-50m)
FOOTER="Sales Manager"  # in the signature, not in the messages

SECTIONS=" ${KV_BENCH_SECTIONS:-1 2 3 4 5 7 8 9 10} "
section() { [[ $SECTIONS == *" $1 "* ]]; }

if [ -n "${KV_BENCH_BIN:-}" ]; then
  BIN=$(cd "$KV_BENCH_BIN" && pwd)
  IN_PROCESS=$BIN/../bench/processor_message_benchmark
else
  bash scripts/setup.sh --bench
  bash scripts/build.sh
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF \
    -DKV_BUILD_BENCHMARKS=ON > /dev/null
  cmake --build build-bench -j "$(nproc)" --target processor_message_benchmark > /dev/null
  BIN=build/bin
  IN_PROCESS=build-bench/bench/processor_message_benchmark
fi

WORK=$(mktemp -d /tmp/kv-bench.XXXXXX)
trap 'rm -rf "$WORK"; git worktree prune' EXIT
INST=$WORK/installation
RESULTS=$WORK/results
mkdir -p "$RESULTS"

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "== $(nproc) cores, load $(load) (1, 5, 15 minutes)"

# The main job's installation of the programs in FOLDER, made in DEST.
install_into() {
  local from=$1 dest=$2
  mkdir -p "$dest"
  cp -a "$from"/KvSmtpSvc "$from"/KvOrdzSettingsTool "$from"/*.so "$dest/"
  cp -a "$([ -d "$from/Data" ] && echo "$from" || echo "$BIN")/Data" "$dest/"
  cp -a "$SAMPLE/Templates" "$dest/"
  cp "$SAMPLE/Data/directory.ldif" "$dest/Data/"
  "$dest/KvOrdzSettingsTool" enable 2 --senders=internal --recipients=external > /dev/null
  (cd "$dest" && ./KvSmtpSvc register KvOrdzSink.so > /dev/null)
}

echo "== Installation in $INST"
install_into "$BIN" "$INST"

python3 scripts/bench-messages.py "$WORK/messages"
# altermime's disclaimers: the signature the sink makes for the sender, fixed.
printf '%s\n' "-- " "Anna Kowalska, Sales Manager" "Sales" "Example Trading Ltd." "Phone: +48 22 555 01 02" \
  > "$WORK/disclaimer.txt"
printf '%s\n' '<p style="font-family: Arial, sans-serif; font-size: 10pt; color: #333333"><b>Anna Kowalska</b>, Sales Manager<br>' \
  'Sales<br>Example Trading Ltd.<br>Phone: +48 22 555 01 02</p>' > "$WORK/disclaimer.html"

ordanza() { echo "$INST/KvSmtpSvc deliver $ENVELOPE --output=$WORK/out $*"; }
altermime_on() { echo "altermime --input=$1 --disclaimer=$WORK/disclaimer.txt --disclaimer-html=$WORK/disclaimer.html"; }

# Before timing: each message gets its footer, from both (altermime is
# missing only where programs built already are measured without it).
ALTERMIME=$(command -v altermime || true)
for m in "${MESSAGES[@]}"; do
  rm -rf "$WORK/out"
  $(ordanza "$WORK/messages/$m.eml") > /dev/null
  grep -q "$FOOTER" "$WORK"/out/* || { echo "$m: no footer in the message Ordanza delivered" >&2; exit 1; }
  [ -n "$ALTERMIME" ] || continue
  cp "$WORK/messages/$m.eml" "$WORK/altermime.eml"
  $(altermime_on "$WORK/altermime.eml")
  grep -q "$FOOTER" "$WORK/altermime.eml" || { echo "$m: no disclaimer in altermime's message" >&2; exit 1; }
done
ls -l "$WORK/messages" | awk 'NR > 1 { printf "   %-22s %12d bytes\n", $9, $5 }'

if section 1; then
  echo "== 1. One process per message (hyperfine)"
  for m in "${MESSAGES[@]}"; do
    runs=$RUNS
    [ "$m" = attachment-50m ] && runs=${KV_BENCH_RUNS_LARGE:-3}
    hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$RESULTS/one-$m.json" \
      --prepare "rm -rf $WORK/out" -n ordanza "$(ordanza "$WORK/messages/$m.eml")" \
      --prepare "cp $WORK/messages/$m.eml $WORK/altermime.eml" -n altermime "$(altermime_on "$WORK/altermime.eml")" \
      > /dev/null
  done
fi

if section 2; then
  echo "== 2. A batch in one process ($BATCH messages; 2.7 MB: $((BATCH / 4)))"
  for m in plain-5k html-reply-50k attachment-2.7m; do
    count=$BATCH
    [ "$m" = attachment-2.7m ] && count=$((BATCH / 4))
    rm -rf "$WORK/batch" && mkdir "$WORK/batch"
    files=()
    for ((i = 0; i < count; i++)); do
      files+=("$WORK/batch/$(printf 'm%04d' "$i").eml")
      ln "$WORK/messages/$m.eml" "${files[-1]}"
    done
    hyperfine -N --warmup 1 --runs 3 --style none --export-json "$RESULTS/batch-$m.json" \
      --prepare "rm -rf $WORK/out" -n ordanza "$(ordanza "${files[@]}")" > /dev/null
    echo "$count" > "$RESULTS/batch-$m.count"
  done
  rm -rf "$WORK/batch"
fi

if section 3; then
  echo "== 3. Peak memory of one delivery (/usr/bin/time)"
  for m in "${MESSAGES[@]}" plain-50m; do
    rm -rf "$WORK/out"
    /usr/bin/time -o "$RESULTS/memory-$m.ordanza" -f %M $(ordanza "$WORK/messages/$m.eml") > /dev/null
    [ -n "$ALTERMIME" ] || continue
    cp "$WORK/messages/$m.eml" "$WORK/altermime.eml"
    /usr/bin/time -o "$RESULTS/memory-$m.altermime" -f %M $(altermime_on "$WORK/altermime.eml")
  done
  # What Postfix's pipe hands over: standard input with LF line ends.
  sed 's/\r$//' "$WORK/messages/attachment-50m.eml" > "$WORK/lf-50m.eml"
  rm -rf "$WORK/out"
  /usr/bin/time -o "$RESULTS/memory-lf-50m.ordanza" -f %M \
    sh -c "exec $(ordanza) < $WORK/lf-50m.eml" > /dev/null
  stat -c %s "$WORK/lf-50m.eml" > "$RESULTS/memory-lf-50m.size"
  rm -f "$WORK/lf-50m.eml"
  # A TNEF message (an RTF body and a 37 MB attachment, 50 MB encoded):
  # read, rewritten and resubmitted as a copy in its place.
  rm -rf "$WORK/out"
  /usr/bin/time -o "$RESULTS/memory-tnef-50m.ordanza" -f %M $(ordanza "$WORK/messages/tnef-50m.eml") > /dev/null
  grep -qs "^X-Kv-Internal:" "$WORK"/out/* || { echo "tnef-50m: its processed copy was not delivered" >&2; exit 1; }
  # The same through serve, which takes 50 MB by default.
  mkdir -p "$WORK/serve-tnef" && ln -f "$WORK/messages/tnef-50m.eml" "$WORK/serve-tnef/"
  python3 scripts/bench_serve_hostile.py "$PWD" "$BIN" "$WORK/serve-tnef" | tee "$RESULTS/memory-tnef-serve.txt"
  rm -rf "$WORK/serve-tnef"
  # A pickup file drained by one deliver (after its own 5 KB message), as a
  # sink's copy or another program's file waits there; and one of plain
  # text with LF line ends, as a program of this system writes it, at the
  # size cap (MaxPickupFileSize, 64 MB by default).
  for m in plain-20m plain-60m lf-cap; do
    rm -rf "$WORK/out" "$INST/Pickup" && mkdir "$INST/Pickup"
    if [ $m = lf-cap ]; then
      { printf 'x-sender: <anna@example.com>\nx-receiver: <bob@example.org>\n'; sed 's/\r$//' "$WORK/messages/plain-60m.eml";
        yes 'The weekly status is unchanged; the rollout continues as planned.' || true; } 2> /dev/null |
        head -c $((64 * 1024 * 1024)) > "$INST/Pickup/$m.eml"
    else
      { printf 'x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\n'; cat "$WORK/messages/$m.eml"; } \
        > "$INST/Pickup/$m.eml"
    fi
    stat -c %s "$INST/Pickup/$m.eml" > "$RESULTS/memory-pickup-$m.size"
    /usr/bin/time -o "$RESULTS/memory-pickup-$m.ordanza" -f %M $(ordanza "$WORK/messages/plain-5k.eml") > /dev/null
    [ ! -e "$INST/Pickup/$m.eml" ] && [ "$(ls "$WORK/out" | wc -l)" = 2 ] ||
      { echo "the pickup file $m.eml was not delivered" >&2; exit 1; }
  done
fi

if section 4; then
  echo "== 4. Instructions of one process per message (callgrind)"
  for m in plain-5k html-reply-50k; do
    rm -rf "$WORK/out"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null $(ordanza "$WORK/messages/$m.eml") 2>&1 > /dev/null |
      sed -n 's/.*Collected : //p' > "$RESULTS/instructions-$m.ordanza"
    cp "$WORK/messages/$m.eml" "$WORK/altermime.eml"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null $(altermime_on "$WORK/altermime.eml") 2>&1 |
      sed -n 's/.*Collected : //p' > "$RESULTS/instructions-$m.altermime"
  done
fi

if section 5; then
  echo "== 5. The processing library in-process (Google Benchmark)"
  "$IN_PROCESS" --benchmark_format=json --benchmark_out="$RESULTS/in-process.json" \
    --benchmark_out_format=json > /dev/null
fi

echo "== 6. The resident service through Postfix: scripts/bench-postfix.sh"

if section 7; then
  echo "== 7. The resident service on its own (scripts/bench_serve.py)"
  python3 scripts/bench_serve.py "$PWD" "$BIN" "$WORK/messages" "$RESULTS/serve.json" "${KV_BENCH_RUNS_SERVE:-20}"
fi

# One run of a command under the time limit of section 8, with its time and
# peak memory ("%e %M") in FILE; one that runs past the limit is stopped,
# "stopped" added to FILE, and the answer is false.
limited() {
  local file=$1 status=0
  shift
  /usr/bin/time -o "$file" -f "%e %M" timeout -k 5 "$TIME_LIMIT" "$@" > /dev/null 2>&1 || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo stopped >> "$file"
    return 1
  fi
}

if section 8; then
  echo "== 8. Hostile messages, beside GMime alone (each stopped after $TIME_LIMIT s)"
  python3 scripts/hostile-messages.py "$WORK/hostile"
  cc -O2 scripts/gmime-alone.c $(pkg-config --cflags --libs gmime-3.0) -o "$WORK/gmime-alone"
  for file in "$WORK"/hostile/*.eml; do
    m=$(basename "$file" .eml)
    [ -z "${KV_BENCH_HOSTILE:-}" ] || [[ " $KV_BENCH_HOSTILE " == *" $m "* ]] ||
      [[ " $KV_BENCH_HOSTILE " == *" ${m%-*m} "* ]] || continue
    rm -rf "$WORK/out"
    if ! limited "$RESULTS/hostile-$m.ordanza" $(ordanza "$file"); then
      echo stopped > "$RESULTS/hostile-$m.result"
    elif grep -qs "$FOOTER" "$WORK"/out/*; then
      echo footed > "$RESULTS/hostile-$m.result"
    else
      { sed 1,2d "$WORK"/out/* | cmp -s - "$file" && echo unchanged || echo changed; } > "$RESULTS/hostile-$m.result"
    fi
    limited "$RESULTS/hostile-$m.gmime" "$WORK/gmime-alone" "$file" || true
    stat -c %s "$file" > "$RESULTS/hostile-$m.size"
  done
  echo "== 8. The same messages through serve"
  # shellcheck disable=SC2086 # the names, one word each
  python3 scripts/bench_serve_hostile.py "$PWD" "$BIN" "$WORK/hostile" ${KV_BENCH_HOSTILE_SERVE:-} |
    tee "$RESULTS/hostile-serve.txt"
fi

# One delivery of each big body, beside GMime alone on the same file: time
# and peak memory ("%e %M"), the size, and whether it was footed.
big_bodies() {
  echo "== 9. Big bodies, beside GMime alone"
  python3 scripts/big-bodies.py "$WORK/big"
  [ -x "$WORK/gmime-alone" ] ||
    cc -O2 scripts/gmime-alone.c $(pkg-config --cflags --libs gmime-3.0) -o "$WORK/gmime-alone"
  for file in "$WORK"/big/*.eml; do
    m=$(basename "$file" .eml)
    rm -rf "$WORK/out"
    /usr/bin/time -o "$RESULTS/big-$m.ordanza" -f "%e %M" $(ordanza "$file") > /dev/null 2>&1
    # Read as a mail reader does: a quoted-printable line break may split the footer.
    python3 -c 'import email, sys
m = email.message_from_binary_file(open(sys.argv[1], "rb"))
print("footed" if any(sys.argv[2] in p.get_payload(decode=True).decode("utf-8", "replace")
                      for p in m.walk() if p.get_content_maintype() == "text") else "not footed")' \
      "$(ls "$WORK"/out/*)" "$FOOTER" > "$RESULTS/big-$m.result"
    /usr/bin/time -o "$RESULTS/big-$m.gmime" -f "%e %M" "$WORK/gmime-alone" "$file"
    stat -c %s "$file" > "$RESULTS/big-$m.size"
  done
  rm -rf "$WORK/big"
}
if section 9; then
  big_bodies
fi

if section 10; then
  echo "== 10. The pipe road beside an earlier build (5 KB, one process per message)"
  OLD_BIN=${KV_BENCH_OLD_BIN:-}
  if [ -z "$OLD_BIN" ]; then
    git worktree add --detach "$WORK/old" "${KV_BENCH_OLD_COMMIT:-347c0c8}" > /dev/null 2>&1
    cmake -S "$WORK/old" -B "$WORK/old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_TESTS=OFF \
      -DKV_BUILD_BENCHMARKS=OFF > /dev/null
    cmake --build "$WORK/old/build" -j "$(nproc)" --target KvSmtpSvc KvOrdzSink KvOrdzProc KvOrdzSettingsTool > /dev/null
    OLD_BIN=$WORK/old/build/bin
  fi
  install_into "$OLD_BIN" "$WORK/old-installation"
  pipe() { echo "$1/KvSmtpSvc deliver $ENVELOPE -- /bin/cat"; }
  python3 scripts/bench_pipe_road.py "${KV_BENCH_RUNS_PIPE:-40}" "$WORK/messages/plain-5k.eml" \
    "earlier=$(pipe "$WORK/old-installation")" "this=$(pipe "$INST")" \
    ${ALTERMIME:+"altermime=cat > $WORK/pipe.eml && $(altermime_on "$WORK/pipe.eml")"} | tee "$RESULTS/pipe-road.txt"
fi

echo "== load $(load) at the end"
echo
python3 scripts/bench-report.py "$RESULTS" "$WORK/messages"
