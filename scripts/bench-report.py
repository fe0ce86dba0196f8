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
          "attachment-50m": "50 MB attachment", "lf-50m": "50 MB, LF, stdin", "plain-50m": "50 MB plain text",
          "pickup-plain-20m": "20 MB pickup file", "pickup-plain-60m": "60 MB pickup file",
          "pickup-lf-cap": "64 MB LF pickup", "tnef-50m": "50 MB TNEF"}
PICKUP = ["pickup-plain-20m", "pickup-plain-60m", "pickup-lf-cap"]
# Held to the bound of any message: 3 bytes per byte + 100 MiB.
ANY_MESSAGE = PICKUP + ["lf-50m", "tnef-50m"]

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
for m in MESSAGES + ["lf-50m", "plain-50m", "tnef-50m"] + PICKUP:
    if not exists(f"memory-{m}.ordanza"):
        continue
    message_bytes = int(read(f"memory-{m}.size")) if exists(f"memory-{m}.size") else size(m)
    ours = int(read(f"memory-{m}.ordanza")) * 1024
    theirs = int(read(f"memory-{m}.altermime")) * 1024 if exists(f"memory-{m}.altermime") else None
    limit = 3 * message_bytes + (100 if m in ANY_MESSAGE else 20) * 1024 * 1024
    print(f"   {LABELS[m]:<20} {message_bytes:11d} {ours / MB:7.1f} MB "
          f"{(f'{theirs / MB:7.1f} MB') if theirs else '':>10} {ours / message_bytes:8.1f}  {limit / MB:6.1f} MB")
    if m in ["attachment-2.7m", "attachment-50m", "plain-50m"] + ANY_MESSAGE:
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

def measured(name):
    """Seconds, peak bytes and whether it was stopped at the time limit, of
    a run of section 8 or 9 ("%e %M", then "stopped")."""
    words = read(name).split()
    stopped = words[-1] == "stopped"
    if stopped:
        words.pop()
    return float(words[-2]), int(words[-1]) * 1024, stopped


def seconds_text(seconds, stopped):
    return f">{seconds:.0f}s" if stopped else f"{seconds:.2f}s"


def times(ratio):
    """A ratio, with two figures below 1 (0.0025x, 0.25x)."""
    return f"{ratio:.1f}x" if ratio >= 1 else f"{ratio:.2g}x"


def names_of(prefix):
    return sorted(name[len(prefix):-len(".size")] for name in os.listdir(results_folder)
                  if name.startswith(prefix) and name.endswith(".size"))


def bound(size):
    return 3 * size + 100 * 1024 * 1024


# The header forms come at 1 MB and 10 MB: FORM-1m and FORM-10m.
hostile_names = names_of("hostile-")
forms = sorted(m[:-len("-1m")] for m in hostile_names if m.endswith("-1m") and m[:-len("-1m")] + "-10m" in hostile_names)
form_sizes = {f"{form}-{label}" for form in forms for label in ("1m", "10m")}


def beside_gmime(prefix, title, skip=frozenset()):
    """The deliveries whose results start with `prefix`: time and peak memory
    beside GMime alone on the same file, with the ratios, against the limit
    of 3 bytes per message byte + 100 MB."""
    names = [m for m in names_of(prefix) if m not in skip]
    if not names:
        return
    print(f"\n{title}")
    print(f"   {'message':<18} {'bytes':>10} {'time':>8} {'peak':>9} {'GMime time':>11} {'GMime peak':>11}"
          f" {'x time':>7} {'x peak':>7} {'limit':>9}  result")
    for m in names:
        size = int(read(f"{prefix}{m}.size"))
        seconds, ours, stopped = measured(f"{prefix}{m}.ordanza")
        gmime_seconds, theirs, gmime_stopped = measured(f"{prefix}{m}.gmime")
        limit = bound(size)
        time_ratio = seconds / max(gmime_seconds, 0.01)
        print(f"   {m:<18} {size:10d} {seconds_text(seconds, stopped):>8} {ours / MB:6.1f} MB"
              f" {seconds_text(gmime_seconds, gmime_stopped):>11} {theirs / MB:8.1f} MB {times(time_ratio):>7}"
              f" {times(ours / theirs):>7} {limit / MB:6.1f} MB  {read(f'{prefix}{m}.result')}")
        target(f"peak memory, {m}", f"{ours / MB:.1f} MB", f"{limit / MB:.1f} MB", ours <= limit and not stopped)


def header_forms():
    """Each header form at 1 MB and 10 MB: time and peak, the time of 10 MB
    against 1 MB, and GMime alone on the same files."""
    if not forms:
        return
    print("\n8. Header forms at 1 MB and 10 MB: one delivery each, beside GMime alone reading and writing the file")
    print(f"   {'form':<23} {'1 MB':>7} {'peak':>6} {'10 MB':>7} {'peak':>6} {'10/1':>6}"
          f" {'GMime 1 MB':>10} {'10 MB':>7} {'peak':>6} {'x time':>7} {'x peak':>6}  result (1 MB, 10 MB)")
    for form in forms:
        runs = {}
        for label in ("1m", "10m"):
            m = f"hostile-{form}-{label}"
            runs[label] = (int(read(m + ".size")), measured(m + ".ordanza"), measured(m + ".gmime"), read(m + ".result"))
        (size1, (t1, p1, s1), (g1, _, gs1), r1), (size10, (t10, p10, s10), (g10, gp10, gs10), r10) = \
            runs["1m"], runs["10m"]
        if s10 and s1:
            ratio = "-"
        else:
            ratio = f"{'>' if s10 else ''}{t10 / max(t1, 0.01):.1f}x"
        to_gmime = "-" if s10 and gs10 else f"{'>' if s10 else '<' if gs10 else ''}{times(t10 / max(g10, 0.01))}"
        print(f"   {form:<23} {seconds_text(t1, s1):>7} {p1 / MB:6.1f} {seconds_text(t10, s10):>7} {p10 / MB:6.1f}"
              f" {ratio:>6} {seconds_text(g1, gs1):>10} {seconds_text(g10, gs10):>7} {gp10 / MB:6.1f}"
              f" {to_gmime:>7} {times(p10 / gp10):>6}  {r1}, {r10}")
        for label, size, peak, stopped in (("1 MB", size1, p1, s1), ("10 MB", size10, p10, s10)):
            target(f"peak memory, {form} {label}", f"{peak / MB:.1f} MB", f"{bound(size) / MB:.1f} MB",
                   peak <= bound(size) and not stopped)
        target(f"{form}: 10 MB against 1 MB", ratio, "12x", not s10 and t10 <= 12 * max(t1, 0.01))
        target(f"{form}: 10 MB", seconds_text(t10, s10), "30 s", not s10 and t10 <= 30)
    print("   (peak in MB; \">\" marks a run stopped at the time limit; the peaks are held against 3 bytes per"
          " message byte + 100 MiB, the times of 10 MB against 12x those of 1 MB and 30 s)")


def charset_mixes():
    """Each mix of charsets against the same words (or RFC 2231 parameters)
    in one charset."""
    for family, words in (("charsets", "words"), ("params", "RFC 2231 parameters")):
        one_name = f"{family}-1"
        mixes = [m for m in hostile_names if m.startswith(family + "-") and m != one_name]
        if one_name not in hostile_names or not mixes:
            continue
        one, _, one_stopped = measured(f"hostile-{one_name}.ordanza")
        print(f"\n8. Charset mixes against the same {words} in one charset "
              f"({one_name}: {seconds_text(one, one_stopped)})")
        for m in mixes:
            seconds, _, stopped = measured(f"hostile-{m}.ordanza")
            ratio = seconds / max(one, 0.01)
            print(f"   {m:<18} {seconds_text(seconds, stopped):>8} {ratio:6.1f}x")
            target(f"{m} against {one_name}", f"{ratio:.1f}x", "5x", not stopped and ratio <= 5)


def hidden_words():
    """Encoded words in 8 charsets hidden in a From's encoded words against
    the same in one charset: none of them is decoded a second time."""
    if "hidden-words-1" not in hostile_names or "hidden-words-8" not in hostile_names:
        return
    one, _, one_stopped = measured("hostile-hidden-words-1.ordanza")
    eight, _, stopped = measured("hostile-hidden-words-8.ordanza")
    ratio = eight / max(one, 0.01)
    print(f"\n8. Encoded words hidden in a From's encoded words, 8 charsets against one:"
          f" {seconds_text(eight, stopped)} against {seconds_text(one, one_stopped)}, {ratio:.1f}x")
    target("hidden-words-8 against hidden-words-1", f"{ratio:.1f}x", "5x", not stopped and ratio <= 5)


beside_gmime("hostile-", "8. Hostile messages: one delivery each, beside GMime alone reading and writing the file",
             form_sizes)
header_forms()
charset_mixes()
hidden_words()
beside_gmime("big-", "9. Big bodies: one delivery each, beside GMime alone reading and writing the file")

print("\nTargets")
for what, value, limit, met in targets:
    print(f"   {'met    ' if met else 'NOT met'}  {what}: {value} (target {limit})")
