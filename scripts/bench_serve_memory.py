"""The resident service's memory after large messages: KvSmtpSvc serve
installed and started as the README and the systemd unit say (four malloc
heaps, 16 connections), its next hop Postfix's smtp-sink. For each round,
a fresh serve takes COUNT plain-text messages of SIZE MB, each on a client
connection of its own, all at once (COUNTxSIZE), or drains COUNT pickup
files of SIZE MB dropped into its Pickup folder at once (COUNTxSIZEp), and
its resident memory is read from /proc at start, right after the messages
(once the last file left Pickup), while the reserve is kept warm (60 s)
and two minutes after the last message, once the README says the free
memory is handed back (at 135 s: its idle trim looks every 10 s). Printed
beside the reserve the README names: four times the largest message, at
most 256 MB; at 135 s what was gained should be back. Run by
scripts/bench-serve-memory.sh (as root, after a build); the rounds wait
the real two minutes each:

    python3 scripts/bench_serve_memory.py SOURCE_FOLDER BIN_FOLDER [COUNTxSIZE[p] ...]

Default rounds: 1x20 8x10 16x30 1x30p 2x25p.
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
ROUNDS = sys.argv[3:] or ["1x20", "8x10", "16x30", "1x30p", "2x25p"]
sys.path.insert(0, os.path.join(SOURCE, "platform", "smtpsvc", "tests", "postfix"))
from ordanza_setup import USER, accepts_connections, ensure_user, install, start_serve, stop  # noqa: E402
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


def drop_pickup_files(folder, messages):
    """The messages as pickup files of the service's user, each renamed into
    Pickup whole; returns once all of them left it (delivered)."""
    pickup = os.path.join(folder, "Pickup")
    for number, message in enumerate(messages, 1):
        written = os.path.join(folder, f"big-{number}.eml.part")
        with open(written, "wb") as file:
            file.write(b"x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\n" + message)
        shutil.chown(written, USER, USER)
        os.chmod(written, 0o640)
        os.rename(written, os.path.join(pickup, f"big-{number}.eml"))
    deadline = time.monotonic() + 600
    while True:
        left = [name for name in os.listdir(pickup) if "big-" in name]
        if any(name.endswith((".bad", ".refused", ".orphaned")) for name in left):
            return f"set aside: {left}"
        if not left:
            return None
        if time.monotonic() > deadline:
            return f"still in Pickup after 600 s: {left}"
        time.sleep(0.2)


def round_of(work, sink_port, name):
    pickup = name.endswith("p")
    count, size_mb = (int(n) for n in name.rstrip("p").split("x"))
    folder = os.path.join(work, f"installation-{name}")
    install(folder, BIN, os.path.join(SOURCE, "scripts", "sample"))
    filter_port = free_loopback_port()
    log = os.path.join(work, f"serve-{name}.log")
    service = start_serve(SOURCE, folder, filter_port, sink_port, log)
    try:
        # One small message first: the processing library is loaded in both figures.
        send_all(filter_port, [plain_message(4096, 0)])
        time.sleep(15)  # its idle trim has run
        start = resident(service.pid)
        messages = [plain_message(size_mb * MB, n) for n in range(1, count + 1)]
        if pickup:
            failure = drop_pickup_files(folder, messages)
            if failure:
                sys.exit(f"pickup files of {name}: {failure}")
        else:
            failures = send_all(filter_port, messages)
            if failures:
                sys.exit(f"{len(failures)} of {count} messages were not taken: {failures[0]}")
        del messages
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
    print(f"{count:>3} x {size_mb:>2} MB {'pickup' if pickup else 'client':>6} | {start[0]:>7.1f} | {after[0]:>7.1f} | {warm[0]:>7.1f} {kept_warm:>+7.1f} | "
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
        print(f"{'messages':>20} | {'start':>7} | {'after':>7} | {KEPT_WARM_AT:>4} s  gained | "
              f"{HANDED_BACK_AT:>4} s  gained | reserve | {KEPT_WARM_AT} s ok | {HANDED_BACK_AT} s ok", flush=True)
        for name in ROUNDS:
            round_of(work, sink_port, name)
    finally:
        stop(sink)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
