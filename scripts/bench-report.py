#!/usr/bin/env python3
"""Prints what scripts/bench-delivery.sh measured, with the ratios to
altermime (and to GMime alone) and the targets.

usage: bench-report.py RESULTS MESSAGES
"""
import json
import os
import sys

MB = 1000 * 1000
MESSAGES = ["plain-5k", "html-reply-50k", "attachment-2.7m", "attachment-50m"]
LABELS = {"plain-5k": "5 KB plain", "html-reply-50k": "50 KB HTML reply", "attachment-2.7m": "2.7 MB attachment",
          "attachment-50m": "50 MB attachment", "lf-50m": "50 MB, LF, stdin", "plain-50m": "50 MB plain text"}

results_folder, messages_folder = sys.argv[1], sys.argv[2]
targets = []  # (what, value, limit, met)


def path(name):
    return os.path.join(results_folder, name)


def exists(name):
    return os.path.exists(path(name))


def read(name):
    with open(path(name)) as f:
        return f.read().strip()


def hyperfine(name):
    """Mean and standard deviation in seconds, by command name."""
    return {r["command"]: (r["mean"], r["stddev"] or 0.0) for r in json.load(open(path(name)))["results"]}


def size(message):
    return os.path.getsize(os.path.join(messages_folder, message + ".eml"))


def ms(seconds):
    return f"{seconds * 1000:9.2f} ms"


def target(what, value, limit, met):
    targets.append((what, value, limit, met))


print("1. One process per message (mean of hyperfine runs)")
print(f"   {'message':<20} {'Ordanza':>16} {'altermime':>16} {'ratio':>8}")
altermime_one = {}
for m in MESSAGES:
    if not exists(f"one-{m}.json"):
        continue
    times = hyperfine(f"one-{m}.json")
    ours, theirs = times["ordanza"][0], times["altermime"][0]
    altermime_one[m] = theirs
    print(f"   {LABELS[m]:<20} {ms(ours)} ±{times['ordanza'][1] / ours * 100:3.0f}% {ms(theirs)}"
          f" {ours / theirs:7.1f}x")
    if m == "plain-5k":
        target("one process per message, 5 KB plain: times altermime", f"{ours / theirs:.1f}x", "2x",
               ours / theirs <= 2)

print("\n2. A batch in one process, per message (beside altermime's one process per message)")
print(f"   {'message':<20} {'batch':>6} {'Ordanza':>13} {'altermime':>13} {'ratio':>8}")
for m in MESSAGES:
    if not exists(f"batch-{m}.json"):
        continue
    count = int(read(f"batch-{m}.count"))
    per = hyperfine(f"batch-{m}.json")["ordanza"][0] / count
    theirs = altermime_one.get(m)
    ratio = f"{per / theirs:7.2f}x" if theirs else ""
    print(f"   {LABELS[m]:<20} {count:6d} {ms(per)} {ms(theirs) if theirs else '':>13} {ratio}")

print("\n3. Peak memory of one delivery (maximum resident set)")
print(f"   {'message':<20} {'bytes':>11} {'Ordanza':>10} {'altermime':>10} {'per byte':>9} {'limit':>9}")
for m in MESSAGES + ["lf-50m", "plain-50m"]:
    if not exists(f"memory-{m}.ordanza"):
        continue
    message_bytes = int(read(f"memory-{m}.size")) if exists(f"memory-{m}.size") else size(m)
    ours = int(read(f"memory-{m}.ordanza")) * 1024
    theirs = int(read(f"memory-{m}.altermime")) * 1024 if exists(f"memory-{m}.altermime") else None
    limit = 3 * message_bytes + 20 * 1024 * 1024
    print(f"   {LABELS[m]:<20} {message_bytes:11d} {ours / MB:7.1f} MB "
          f"{(f'{theirs / MB:7.1f} MB') if theirs else '':>10} {ours / message_bytes:8.1f}  {limit / MB:6.1f} MB")
    if m in ("attachment-2.7m", "attachment-50m", "lf-50m", "plain-50m"):
        target(f"peak memory, {LABELS[m]}", f"{ours / MB:.1f} MB", f"{limit / MB:.1f} MB", ours <= limit)

print("\n4. Instructions of one process per message (callgrind; independent of the machine's load)")
for m in MESSAGES:
    if not exists(f"instructions-{m}.ordanza"):
        continue
    ours = int(read(f"instructions-{m}.ordanza").replace(",", ""))
    theirs = int(read(f"instructions-{m}.altermime").replace(",", ""))
    print(f"   {LABELS[m]:<20} Ordanza {ours / 1e6:8.1f} M   altermime {theirs / 1e6:6.2f} M   {ours / theirs:6.1f}x")

print("\n5. The processing library in-process (CPU time per message; GMime alone parses and writes the same)")
if exists("in-process.json"):
    runs = {b["name"]: b for b in json.load(open(path("in-process.json")))["benchmarks"]}

    def cpu_seconds(name):
        b = runs[name]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        return b["cpu_time"] * scale

    for name, peer, label, minimum in (("Plain5KB", "Plain5KB", "5 KB plain", 2000),
                                       ("HtmlReply50KB", "HtmlReply50KB", "50 KB HTML reply", 1000),
                                       ("Attachments2MB", "Attachments2MB", "2 MB attachments", None)):
        ours = cpu_seconds(f"BM_ProcessMessage_{name}")
        alone = cpu_seconds(f"BM_GMimeAlone_{peer}")
        print(f"   {label:<20} {ms(ours)} ({1 / ours:8.0f} msg/s)   GMime alone {ms(alone)}   {ours / alone:6.1f}x")
        if minimum:
            target(f"in-process, {label}: messages per second", f"{1 / ours:.0f}", f">= {minimum}",
                   1 / ours >= minimum)
    for kind in ("Plain", "Html"):
        small, large = cpu_seconds(f"BM_ProcessMessage_{kind}1MB"), cpu_seconds(f"BM_ProcessMessage_{kind}10MB")
        print(f"   {kind + ' body':<20} 1 MB {ms(small)}   10 MB {ms(large)}   {large / small:6.1f}x")
        target(f"in-process, {kind.lower()} body: 10 MB against 1 MB", f"{large / small:.1f}x", "12x",
               large / small <= 12)

print("\n6. The resident service through Postfix: scripts/bench-postfix.sh")

if exists("serve.json"):
    print("\n7. The resident service on its own (time per message, one after another on one connection)")
    serve = json.load(open(path("serve.json")))
    for kind, label in (("plain", "Plain body"), ("html", "HTML body")):
        small, large = serve[f"{kind}-1m"], serve[f"{kind}-10m"]
        print(f"   {label:<20} 1 MB {ms(small)}   10 MB {ms(large)}   {large / small:6.1f}x")
        target(f"serve, {kind} body: 10 MB against 1 MB", f"{large / small:.1f}x", "12x", large / small <= 12)

def beside_gmime(prefix, title):
    """The deliveries whose results start with `prefix`: time and peak memory
    beside GMime alone on the same file, with the ratios, against the limit
    of 3 bytes per message byte + 100 MB."""
    names = sorted(name[len(prefix):-len(".size")] for name in os.listdir(results_folder)
                   if name.startswith(prefix) and name.endswith(".size"))
    if not names:
        return
    print(f"\n{title}")
    print(f"   {'message':<18} {'bytes':>10} {'time':>8} {'peak':>9} {'GMime time':>11} {'GMime peak':>11}"
          f" {'x time':>7} {'x peak':>7} {'limit':>9}  result")
    for m in names:
        size = int(read(f"{prefix}{m}.size"))
        seconds, kilobytes = read(f"{prefix}{m}.ordanza").split()[-2:]
        gmime_seconds, gmime_kilobytes = read(f"{prefix}{m}.gmime").split()[-2:]
        ours, theirs = int(kilobytes) * 1024, int(gmime_kilobytes) * 1024
        limit = 3 * size + 100 * 1024 * 1024
        time_ratio = float(seconds) / max(float(gmime_seconds), 0.01)
        print(f"   {m:<18} {size:10d} {float(seconds):7.2f}s {ours / MB:6.1f} MB {float(gmime_seconds):10.2f}s"
              f" {theirs / MB:8.1f} MB {time_ratio:6.1f}x {ours / theirs:6.1f}x {limit / MB:6.1f} MB"
              f"  {read(f'{prefix}{m}.result')}")
        target(f"peak memory, {m}", f"{ours / MB:.1f} MB", f"{limit / MB:.1f} MB", ours <= limit)


beside_gmime("hostile-", "8. Hostile messages: one delivery each, beside GMime alone reading and writing the file")
beside_gmime("big-", "9. Big bodies: one delivery each, beside GMime alone reading and writing the file")

print("\nTargets")
for what, value, limit, met in targets:
    print(f"   {'met    ' if met else 'NOT met'}  {what}: {value} (target {limit})")
