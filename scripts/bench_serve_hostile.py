"""The hostile messages through the resident service: KvSmtpSvc serve
installed as the README says, its next hop Postfix's smtp-sink, one client
sending each message of a folder (written by scripts/hostile-messages.py)
on a connection of its own. Run by scripts/bench-delivery.sh (as root,
after a build):

    python3 scripts/bench_serve_hostile.py SOURCE_FOLDER BIN_FOLDER HOSTILE_FOLDER [NAMES...]

For each message: the time from the first byte sent to the answer, serve's
peak resident memory (each message is sent to a service started for it,
since serve keeps the heap of earlier messages warm) against 3 bytes per
message byte + 100 MiB, the answer, whether smtp-sink got it
footed or unchanged (once), and what serve reported of the message. The header forms (FORM-1m, FORM-10m) get the time of 10 MB
against 1 MB (at most 12x), and the charset mixes (charsets-*, params-*)
theirs against the same words or parameters in one charset (charsets-1,
params-1, at most 5x), as the encoded words in 8 charsets hidden in a
From's encoded words theirs (hidden-words-8 against hidden-words-1).
"""

import os
import shutil
import smtplib
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing left in the checkout
SOURCE, BIN, HOSTILE = (os.path.abspath(a) for a in sys.argv[1:4])
ONLY = set(sys.argv[4:])
sys.path.insert(0, os.path.join(SOURCE, "platform", "smtpsvc", "tests", "postfix"))
from ordanza_setup import accepts_connections, ensure_user, install, start_serve, stop  # noqa: E402
from private_postfix import free_loopback_port  # noqa: E402

MB = 1024 * 1024
FOOTER = b"Sales Manager"  # in the signature, not in the messages


def bound(size):
    return 3 * size + 100 * MB


def memory(pid, field):
    """VmHWM (the resident high-water mark) of the process, in bytes."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return 0


def send(port, message):
    """The answer to one message: (code, text)."""
    try:
        with smtplib.SMTP("127.0.0.1", port, timeout=900) as client:
            client.sendmail("anna@example.com", ["bob@example.net"], message)
        return 250, "accepted"
    except smtplib.SMTPResponseException as refused:
        return refused.smtp_code, refused.smtp_error.decode(errors="replace")
    except smtplib.SMTPRecipientsRefused as refused:
        code, text = next(iter(refused.recipients.values()))
        return code, text.decode(errors="replace")


def passed_on(dumps, before):
    """Whether the next hop got the message footed ("footed"), as it came
    ("unchanged": no footer), or not at all; and how many times."""
    new = sorted(set(os.listdir(dumps)) - before)
    if not new:
        return "not passed on"
    footed = 0
    for name in new:
        with open(os.path.join(dumps, name), "rb") as f:
            footed += FOOTER in f.read()
    kind = "footed" if footed else "unchanged"
    return kind if len(new) == 1 else f"{kind} {len(new)} times"


def reported(log_path, start):
    """What serve wrote to its log for the message whose lines begin at `start`."""
    with open(log_path, errors="replace") as log:
        log.seek(start)
        lines = [line.strip() for line in log if line.strip()]
    told = [line for line in lines
            if not any(routine in line for routine in ("delivered the message", "serving on", "KvSmtpSvc: stopping"))]
    reasons = [line[line.find("left as it was"):] for line in told if "left as it was" in line]
    return ((reasons or told or ["nothing reported"])[-1])[:110]


def main():
    ensure_user()
    names = sorted(f[:-4] for f in os.listdir(HOSTILE) if f.endswith(".eml") and (not ONLY or f[:-4] in ONLY))
    work = tempfile.mkdtemp(prefix="kv-bench-serve-hostile.")
    os.chmod(work, 0o755)  # the service's user reaches its installation
    sink = service = None
    results = {}
    try:
        folder = os.path.join(work, "installation")
        install(folder, BIN, os.path.join(SOURCE, "scripts", "sample"))
        sink_port, filter_port = free_loopback_port(), free_loopback_port()
        dumps = os.path.join(work, "passed-on")
        os.makedirs(dumps)
        shutil.chown(dumps, "nobody")
        sink = subprocess.Popen(["smtp-sink", "-u", "nobody", "-d", os.path.join(dumps, "%H%M%S."),
                                 f"127.0.0.1:{sink_port}", "64"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not accepts_connections(sink_port):
            time.sleep(0.05)
        log_path = os.path.join(work, "serve.log")
        print(f"   {'message':<32} {'bytes':>10} {'time':>8} {'peak':>9} {'limit':>9}  answer; serve's report")
        for name in names:
            with open(os.path.join(HOSTILE, name + ".eml"), "rb") as f:
                message = f.read()
            # A service of its own for each message: its peak is that message's.
            service = start_serve(SOURCE, folder, filter_port, sink_port, log_path)
            log_start = os.path.getsize(log_path)
            before = set(os.listdir(dumps))
            start = time.monotonic()
            code, text = send(filter_port, message)
            seconds = time.monotonic() - start
            high = memory(service.pid, "VmHWM")
            if service.poll() is not None:
                sys.exit(f"KvSmtpSvc serve ended on {name}")
            stop(service)
            outcome = passed_on(dumps, before)
            results[name] = (len(message), seconds, high, code, outcome)
            met = high <= bound(len(message))
            print(f"   {name:<32} {len(message):10d} {seconds:7.2f}s {high / MB:6.1f} MB {bound(len(message)) / MB:6.1f} MB"
                  f"  {code} {outcome}; {reported(log_path, log_start)}{'' if met else '   NOT within the limit'}",
                  flush=True)
    finally:
        stop(service, sink)
        shutil.rmtree(work, ignore_errors=True)
    print_targets(results)


def print_targets(results):
    targets = []
    for name, (size, _, high, code, outcome) in results.items():
        targets.append((f"peak memory, {name}", f"{high / MB:.1f} MB", f"{bound(size) / MB:.1f} MB",
                        high <= bound(size)))
        # A message of ours is never refused for good: a hostile one goes on unchanged.
        targets.append((f"answer, {name}", str(code), "2xx", 200 <= code < 300))
        targets.append((f"passed on, {name}", outcome, "once", outcome in ("footed", "unchanged")))
    for name in results:
        if name.endswith("-10m") and name[:-4] + "-1m" in results:
            ratio = results[name][1] / max(results[name[:-4] + "-1m"][1], 0.01)
            targets.append((f"{name[:-4]}: 10 MB against 1 MB", f"{ratio:.1f}x", "12x", ratio <= 12))
        for family in ("charsets", "params"):
            one = f"{family}-1"
            if name.startswith(family + "-") and name != one and one in results:
                ratio = results[name][1] / max(results[one][1], 0.01)
                targets.append((f"{name} against {one}", f"{ratio:.1f}x", "5x", ratio <= 5))
    if "hidden-words-8" in results and "hidden-words-1" in results:
        ratio = results["hidden-words-8"][1] / max(results["hidden-words-1"][1], 0.01)
        targets.append(("hidden-words-8 against hidden-words-1", f"{ratio:.1f}x", "5x", ratio <= 5))
    print("\n   Targets (serve)")
    print(f"   {sum(met for *_, met in targets)} of {len(targets)} met")
    for what, value, limit, met in targets:
        print(f"   {'met    ' if met else 'NOT met'}  {what}: {value} (target {limit})")


if __name__ == "__main__":
    main()
