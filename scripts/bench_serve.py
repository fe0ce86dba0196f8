"""Time per message through the resident service: KvSmtpSvc serve installed
and started as the README and the systemd unit say, its next hop Postfix's
smtp-sink, one client sending the messages one after another on one
connection. Run by scripts/bench-delivery.sh (as root, after a build):

    python3 scripts/bench_serve.py SOURCE_FOLDER BIN_FOLDER MESSAGES RESULT.json [RUNS]

Times plain-1m, plain-10m, html-1m and html-10m of MESSAGES (written by
scripts/bench-messages.py), RUNS times each (default 20) after one untimed
send, and writes the mean seconds per message by name into RESULT.json.
"""

import json
import os
import shutil
import smtplib
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing left in the checkout
SOURCE, BIN, MESSAGES, RESULT = (os.path.abspath(a) for a in sys.argv[1:5])
RUNS = int(sys.argv[5]) if len(sys.argv) > 5 else 20
sys.path.insert(0, os.path.join(SOURCE, "platform", "smtpsvc", "tests", "postfix"))
from ordanza_setup import accepts_connections, ensure_user, install, start_serve, stop  # noqa: E402
from private_postfix import free_loopback_port  # noqa: E402

NAMES = ["plain-1m", "plain-10m", "html-1m", "html-10m"]


def main():
    ensure_user()
    work = tempfile.mkdtemp(prefix="kv-bench-serve.")
    os.chmod(work, 0o755)  # the service's user reaches its installation
    sink = service = None
    try:
        folder = os.path.join(work, "installation")
        install(folder, BIN, os.path.join(SOURCE, "scripts", "sample"))
        sink_port, filter_port = free_loopback_port(), free_loopback_port()
        sink = subprocess.Popen(["smtp-sink", "-u", "nobody", f"127.0.0.1:{sink_port}", "64"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not accepts_connections(sink_port):
            time.sleep(0.05)
        service = start_serve(SOURCE, folder, filter_port, sink_port, os.path.join(work, "serve.log"))
        times = {}
        with smtplib.SMTP("127.0.0.1", filter_port, timeout=600) as client:
            for name in NAMES:
                with open(os.path.join(MESSAGES, name + ".eml"), "rb") as f:
                    message = f.read()
                send = lambda: client.sendmail("anna@example.com", ["bob@example.net"], message)  # noqa: E731
                send()
                start = time.monotonic()
                for _ in range(RUNS):
                    send()
                times[name] = (time.monotonic() - start) / RUNS
        with open(RESULT, "w") as out:
            json.dump(times, out)
        with open(os.path.join(work, "serve.log"), errors="replace") as log:
            text = log.read()
        if text.count("delivered") < len(NAMES) * (RUNS + 1):
            sys.exit("KvSmtpSvc serve did not deliver every message:\n" + text[-4000:])
    finally:
        stop(service, sink)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
