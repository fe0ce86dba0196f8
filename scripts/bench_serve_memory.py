"""The resident service's memory after large messages: KvSmtpSvc serve
installed and started as the README and the systemd unit say (four malloc
heaps, 16 connections), its next hop Postfix's smtp-sink. For each round,
a fresh serve takes COUNT plain-text messages of SIZE MB, each on a client
connection of its own, all at once, and its resident memory is read from
/proc at start, right after the messages, while the reserve is kept warm
(60 s) and two minutes after the last message, once the README says the
free memory is handed back (at 135 s: its idle trim looks every 10 s).
Printed beside the reserve the README names: four times the largest
message, at most 256 MB; at 135 s what was gained should be back. Run by scripts/bench-serve-memory.sh (as root,
after a build); the rounds wait the real two minutes each:

    python3 scripts/bench_serve_memory.py SOURCE_FOLDER BIN_FOLDER [COUNTxSIZE ...]

Default rounds: 1x20 8x10 16x30.
"""

import os
import shutil
import smtplib
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing left in the checkout
SOURCE, BIN = (os.path.abspath(a) for a in sys.argv[1:3])
ROUNDS = [tuple(int(n) for n in r.split("x")) for r in (sys.argv[3:] or ["1x20", "8x10", "16x30"])]
sys.path.insert(0, os.path.join(SOURCE, "platform", "smtpsvc", "tests", "postfix"))
from ordanza_setup import accepts_connections, ensure_user, install, start_serve, stop  # noqa: E402
from private_postfix import free_loopback_port  # noqa: E402

MB = 1024 * 1024
MOST_RESERVE = 256 * MB
KEPT_WARM_AT, HANDED_BACK_AT = 60, 135  # seconds after the last message
GIVEN_BACK = 8  # MB still gained at HANDED_BACK_AT that count as given back


def plain_message(size, number):
    head = (f"From: Anna <anna@example.com>\r\nTo: bob@example.org\r\nSubject: Big {number}\r\n"
            f"Message-ID: <big-{number}@example.com>\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n")
    line = b"An ordinary line of a long plain-text report, as large mail is.\r\n"
    return head.encode() + line * (size // len(line))


def resident(pid):
    """VmRSS and RssAnon of `pid`, in MB."""
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmRSS"], values["RssAnon"]


def send_all(port, messages):
    failures = []

    def send(message):
        try:
            with smtplib.SMTP("127.0.0.1", port, timeout=600) as client:
                client.sendmail("anna@example.com", ["bob@example.org"], message)
        except Exception as error:  # noqa: BLE001 - counted and shown
            failures.append(repr(error))

    threads = [threading.Thread(target=send, args=(m,)) for m in messages]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return failures


def round_of(work, sink_port, count, size_mb):
    folder = os.path.join(work, f"installation-{count}x{size_mb}")
    install(folder, BIN, os.path.join(SOURCE, "scripts", "sample"))
    filter_port = free_loopback_port()
    log = os.path.join(work, f"serve-{count}x{size_mb}.log")
    service = start_serve(SOURCE, folder, filter_port, sink_port, log)
    try:
        # One small message first: the processing library is loaded in both figures.
        send_all(filter_port, [plain_message(4096, 0)])
        time.sleep(15)  # its idle trim has run
        start = resident(service.pid)
        failures = send_all(filter_port, [plain_message(size_mb * MB, n) for n in range(1, count + 1)])
        if failures:
            sys.exit(f"{len(failures)} of {count} messages were not taken: {failures[0]}")
        done = time.monotonic()
        after = resident(service.pid)
        time.sleep(max(0.0, done + KEPT_WARM_AT - time.monotonic()))
        warm = resident(service.pid)
        time.sleep(max(0.0, done + HANDED_BACK_AT - time.monotonic()))
        back = resident(service.pid)
    finally:
        stop(service)
    reserve = min(4 * size_mb * MB, MOST_RESERVE) / MB
    kept_warm = warm[1] - start[1]
    kept_after = back[1] - start[1]
    print(f"{count:>3} x {size_mb:>2} MB | {start[0]:>7.1f} | {after[0]:>7.1f} | {warm[0]:>7.1f} {kept_warm:>+7.1f} | "
          f"{back[0]:>7.1f} {kept_after:>+7.1f} | {reserve:>7.0f} | "
          f"{'yes' if kept_warm <= reserve else 'NO':>7} | {'yes' if kept_after <= GIVEN_BACK else 'NO':>8}",
          flush=True)


def main():
    ensure_user()
    work = tempfile.mkdtemp(prefix="kv-bench-serve-memory.")
    os.chmod(work, 0o755)  # the service's user reaches its installation
    sink = None
    try:
        sink_port = free_loopback_port()
        sink = subprocess.Popen(["smtp-sink", "-u", "nobody", f"127.0.0.1:{sink_port}", "64"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not accepts_connections(sink_port):
            time.sleep(0.05)
        print(f"resident memory of serve in MB (VmRSS; beside it the anonymous memory it gained since the start, "
              f"RssAnon); at {KEPT_WARM_AT} s at most the reserve may be kept warm (4 times the largest message, at "
              f"most 256 MB), at {HANDED_BACK_AT} s the README says the free memory is back (ok: at most "
              f"{GIVEN_BACK} MB gained)")
        print(f"{'messages':>13} | {'start':>7} | {'after':>7} | {KEPT_WARM_AT:>4} s  gained | "
              f"{HANDED_BACK_AT:>4} s  gained | reserve | {KEPT_WARM_AT} s ok | {HANDED_BACK_AT} s ok", flush=True)
        for count, size_mb in ROUNDS:
            round_of(work, sink_port, count, size_mb)
    finally:
        stop(sink)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
