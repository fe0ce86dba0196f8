"""Messages per second through a real Postfix: KvSmtpSvc serve as a resident
content filter before Postfix's queue (smtpd_proxy_filter) and after it,
beside altermime as a pipe filter, Postfix alone, and the two roads that
filter nothing: a before-queue proxy straight to the re-injection port, and
an after-queue content filter that is that port (two queue passes). All in
one private Postfix instance, on the same messages. smtp-source sends into the instance, and
the instance relays what the filter gave back to smtp-sink; the messages
that reach smtp-sink are counted, so a lost or doubled message shows.

Run by scripts/bench-postfix.sh (as root, after a build into build/bin):

    python3 scripts/bench_postfix.py SOURCE_FOLDER BIN_FOLDER [MESSAGES] [OPTIONS]

MESSAGES (default 400) of 5 KB, half as many of 50 KB, a tenth of 2.7 MB.
OPTIONS:
  --roads=NAME,...   only these roads (default all): before, proxy, after,
                     bare-after, altermime, alone
  --sizes=NAME,...   only these messages (default all): 5k, 50k, 2.7m
  --runs=N           each road N times, the roads taking turns (default 1)
  --cold=SECONDS     no warm-up: each road starts after SECONDS of idling
                     (serve's idle trim has given its memory back), as the
                     first mail after a quiet spell does
  --around-serve=COMMAND
                     while serve's roads run, COMMAND runs beside them
                     ({pid} is serve's process id; it is stopped with
                     SIGINT at the end of each run), e.g.
                     --around-serve='perf record -g -p {pid} -o /tmp/serve.data'
"""

import argparse
import base64
import os
import random
import shlex
import shutil
import signal
import smtplib
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing left in the checkout
SOURCE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
sys.path.insert(0, os.path.join(SOURCE, "platform", "smtpsvc", "tests", "postfix"))
from ordanza_setup import (USER, accepts_connections, ensure_user, install, move_ports, read_postfix_file,  # noqa: E402
                           start_serve, stop)
from private_postfix import PrivatePostfix, free_loopback_port  # noqa: E402

SESSIONS = 8  # smtp-source's; the process limit of both filters in master.cf
SENDER = "anna@example.com"
RELAYED = "bob@example.net"  # relayed to smtp-sink
LOCAL = "bob@example.org"    # delivered into a mailbox, for the check before timing
DISCLAIMER_TEXT = "-- \nAnna Kowalska, Sales Manager\nSales\nExample Trading Ltd.\nPhone: +48 22 555 01 02\n"
DISCLAIMER_HTML = ('<p style="font-family: Arial, sans-serif; font-size: 10pt; color: #333333">'
                   "<b>Anna Kowalska</b>, Sales Manager<br>Sales<br>Example Trading Ltd.<br>"
                   "Phone: +48 22 555 01 02</p>\n")

ALTERMIME_FILTER = """#!/bin/sh
# altermime as a Postfix pipe filter: the message into a file, the
# disclaimer added, the file handed back to Postfix with sendmail.
tmp=$(mktemp /tmp/altermime-filter.XXXXXX) || exit 75
trap 'rm -f "$tmp"' EXIT
cat > "$tmp" || exit 75
altermime --input="$tmp" --disclaimer={folder}/disclaimer.txt --disclaimer-html={folder}/disclaimer.html \\
  > /dev/null || exit 75
/usr/sbin/sendmail -G -i "$@" < "$tmp" || exit 75
"""

# The relay to smtp-sink, and altermime's road in.
ALTERMIME_MASTER_CF = """smtp      unix  -       -       n       -       -       smtp
{port} inet  n       -       n       -       -       smtpd
  -o content_filter=altermime:dummy
altermime unix  -       n       n       -       {sessions}       pipe
  flags=Rq user={user} null_sender=
  argv={script} -f ${{sender}} -- ${{recipient}}
"""

WORDS = ("offer quarter price delivery invoice order meeting report budget contract schedule team "
         "project review thanks regards client shipment warehouse discount").split()


def text_lines(size, seed):
    rng = random.Random(seed)
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(11)).capitalize() + "."
        lines.append(line)
        total += len(line) + 1
    return lines


def headers(subject, content_type, extra=()):
    fields = [("From", f"Anna Kowalska <{SENDER}>"), ("To", f"Bob <{RELAYED}>"), ("Subject", subject),
              ("Date", "Mon, 14 Dec 2026 10:00:00 +0100"), ("MIME-Version", "1.0"), *extra,
              ("Content-Type", content_type)]
    return "".join(f"{name}: {value}\n" for name, value in fields)


def plain_message():
    body = "\n".join(text_lines(5 * 1024 - 200, 1)) + "\n"
    return headers("Our offer", "text/plain; charset=us-ascii") + "\n" + body


def html_reply_message():
    quoted = "".join(f"<p>{line}</p>\n" for line in text_lines(32 * 1024 + 512, 2))
    html = ("<html><body><p>Thank you, that works for us.</p>\n<div>On Friday Bob wrote:</div>\n"
            f'<blockquote style="border-left: 1px solid #ccc; padding-left: 1ex">\n{quoted}</blockquote>\n'
            "</body></html>\n")
    text = "Thank you, that works for us.\n\nOn Friday Bob wrote:\n" + \
        "".join(f"> {line}\n" for line in text_lines(14 * 1024, 2))
    return (headers("Re: The schedule", 'multipart/alternative; boundary="alt"',
                    [("In-Reply-To", "<schedule@example.net>")]) +
            "\n--alt\nContent-Type: text/plain; charset=us-ascii\n\n" + text +
            "\n--alt\nContent-Type: text/html; charset=us-ascii\n\n" + html + "\n--alt--\n")


def attachment_message():
    data = random.Random(3).randbytes(2 * 1024 * 1024)
    encoded = base64.encodebytes(data).decode()
    return (headers("The report", 'multipart/mixed; boundary="mix"') +
            "\n--mix\nContent-Type: text/plain; charset=us-ascii\n\nThe report is attached.\n" +
            '\n--mix\nContent-Type: application/pdf; name="report.pdf"\nContent-Transfer-Encoding: base64\n'
            'Content-Disposition: attachment; filename="report.pdf"\n\n' + encoded + "\n--mix--\n")


class Road:
    """What one road's run measured: messages per second, serve's CPU
    seconds, messages more (or, negative, fewer) than sent, the CPU seconds
    of the whole machine per message and its busy share."""
    def __init__(self, rate, serve_cpu, off, machine_cpu_per_message, machine_busy):
        self.rate = rate
        self.serve_cpu = serve_cpu
        self.off = off
        self.machine_cpu_per_message = machine_cpu_per_message
        self.machine_busy = machine_busy


def machine_cpu():
    """CPU seconds of every core so far: busy, idle (with I/O wait). Time
    the hypervisor took (steal) is neither."""
    with open("/proc/stat") as stat:
        ticks = [int(field) for field in stat.readline().split()[1:]]
    idle = ticks[3] + ticks[4]
    return (sum(ticks[:7]) - idle) / os.sysconf("SC_CLK_TCK"), idle / os.sysconf("SC_CLK_TCK")


class Bench:
    def __init__(self, work, bin_folder):
        self.work = work
        self.folder = os.path.join(work, "opt-ordanza")
        self.sink_port = free_loopback_port()
        self.filter_port = free_loopback_port()
        self.next_hop_port = free_loopback_port()
        self.altermime_port = free_loopback_port()
        self.before_queue_port = free_loopback_port()
        self.bare_proxy_port = free_loopback_port()
        self.bare_after_queue_port = free_loopback_port()
        assert len({self.sink_port, self.filter_port, self.next_hop_port, self.altermime_port,
                    self.before_queue_port, self.bare_proxy_port, self.bare_after_queue_port}) == 7
        ensure_user()
        install(self.folder, bin_folder, os.path.join(SOURCE, "scripts", "sample"))
        for name, text in (("disclaimer.txt", DISCLAIMER_TEXT), ("disclaimer.html", DISCLAIMER_HTML)):
            with open(os.path.join(work, name), "w") as out:
                out.write(text)
        script = os.path.join(work, "altermime-filter.sh")
        with open(script, "w") as out:
            out.write(ALTERMIME_FILTER.format(folder=work))
        os.chmod(script, 0o755)
        fragment = move_ports(read_postfix_file(SOURCE, "master-serve.cf"), self.filter_port, self.next_hop_port)
        fragment += self.before_queue_entry()
        fragment += self.bare_roads()
        fragment += ALTERMIME_MASTER_CF.format(port=f"127.0.0.1:{self.altermime_port}", sessions=SESSIONS,
                                               user=USER, script=script)
        self.postfix = PrivatePostfix(os.path.join(work, "postfix"), fragment, {"example.org": ["bob"]}, {
            "default_transport": "smtp",
            "relay_transport": "smtp",
            "relayhost": f"[127.0.0.1]:{self.sink_port}",
        })
        self.sink = None
        self.service = None
        self.log_read = 0
        self.sent = 0  # to smtp-sink's recipient, on every road
        self.relayed_count = 0

    def before_queue_entry(self):
        """The smtp service of master-before-queue.cf, on a port of its own
        beside the after-queue road's (both use the same KvSmtpSvc serve and
        next hop)."""
        lines = read_postfix_file(SOURCE, "master-before-queue.cf").splitlines()
        start = next(i for i, line in enumerate(lines) if line.startswith("smtp "))
        end = next(i for i in range(start + 1, len(lines)) if not lines[i].startswith(" "))
        entry = "\n".join(lines[start:end]) + "\n"
        entry = entry.replace("smtp      inet", f"127.0.0.1:{self.before_queue_port} inet", 1)
        return entry.replace(":10025", f":{self.filter_port}")

    def bare_roads(self):
        """The roads that filter nothing, to measure the filter against its
        road: the before-queue entry proxying straight to the re-injection
        port, and an smtpd whose content filter is that port."""
        proxy = self.before_queue_entry().replace(f"127.0.0.1:{self.before_queue_port} inet",
                                                  f"127.0.0.1:{self.bare_proxy_port} inet", 1)
        proxy = proxy.replace(f":{self.filter_port}", f":{self.next_hop_port}")
        # The bare filter's deliveries get a transport of their own with the
        # process limit of serve's (ordanza-smtp). Through the smtp transport
        # they would share with the relay to smtp-sink they ran up to 20 at
        # once (Postfix's destination concurrency) where serve's road runs 8:
        # a road unlike serve's in more than the filter, faster at 2.7 MB and
        # dearer in CPU at 5 and 50 KB.
        return proxy + (f"127.0.0.1:{self.bare_after_queue_port} inet n  -       n       -       -       smtpd\n"
                        f"  -o content_filter=bare-filter:[127.0.0.1]:{self.next_hop_port}\n"
                        f"bare-filter unix -       -       n       -       {serve_filter_process_limit()}       smtp\n")

    def start(self):
        self.sink = subprocess.Popen(["/usr/sbin/smtp-sink", "-u", "nobody", f"127.0.0.1:{self.sink_port}", "256"])
        deadline = time.monotonic() + 30
        while not accepts_connections(self.sink_port):
            if self.sink.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("smtp-sink did not start")
            time.sleep(0.05)
        self.service = start_serve(SOURCE, self.folder, self.filter_port, self.next_hop_port,
                                   os.path.join(self.work, "serve.log"))
        self.postfix.start()

    def stop(self):
        self.postfix.stop()
        stop(self.service, self.sink)

    def relayed(self):
        """How many messages smtp-sink took so far. Only what the log gained
        since the last call is read: it is asked every few milliseconds while
        a road is timed, and a whole log of thousands of messages read each
        time would take a core from the roads measured."""
        marker = f"relay=127.0.0.1[127.0.0.1]:{self.sink_port}".encode()
        try:
            with open(self.postfix.log_file, "rb") as log:
                log.seek(self.log_read)
                grown = log.read()
        except FileNotFoundError:
            return self.relayed_count
        whole = grown[:grown.rfind(b"\n") + 1]  # a line still being written waits for the next call
        self.log_read += len(whole)
        self.relayed_count += sum(1 for line in whole.splitlines() if marker in line and b"status=sent" in line)
        return self.relayed_count

    def check_footers(self):
        """One message through each road into a mailbox: each adds its text."""
        for port, footer in ((self.before_queue_port, b"Sales Manager"), (self.postfix.port, b"Sales Manager"),
                             (self.altermime_port, b"Anna Kowalska")):
            before = len(self.postfix.mailbox(LOCAL))
            data = plain_message().replace(RELAYED, LOCAL).replace("\n", "\r\n").encode()
            with smtplib.SMTP("127.0.0.1", port, timeout=60) as client:
                client.sendmail(SENDER, [LOCAL], data)
            self.postfix.wait_until_idle(60)
            arrived = self.postfix.mailbox(LOCAL)[before:]
            if len(arrived) != 1 or footer not in arrived[0]:
                raise RuntimeError(f"the road on port {port} did not deliver one footed message")

    def run(self, port, message_file, count, around=None, cold=None):
        """Messages per second for `count` messages on `port`, the CPU
        seconds serve used meanwhile, and how many more or fewer than
        `count` reached smtp-sink. `around`: a command run beside it.
        `cold`: seconds of idling before, in place of the warm-up."""
        if cold is None:
            # The road warmed up: a message for each session, twice, so that
            # every connection and thread the road keeps has carried one.
            self.send(port, message_file, 2 * SESSIONS)
            self.settle()
        else:
            time.sleep(cold)  # the quiet spell itself is what is measured after
        before = self.relayed()
        beside = None
        if around:
            beside = subprocess.Popen(shlex.split(around.replace("{pid}", str(self.service.pid))))
            time.sleep(1)  # a tool's start, before the timing
        cpu = self.serve_cpu()
        machine = machine_cpu()
        started = time.monotonic()
        self.send(port, message_file, count)
        deadline = started + 1200
        while self.relayed() - before < count and time.monotonic() < deadline:
            time.sleep(0.02)
        elapsed = time.monotonic() - started
        cpu = self.serve_cpu() - cpu
        busy, idle = (after - before for after, before in zip(machine_cpu(), machine))
        if beside:
            beside.send_signal(signal.SIGINT)
            beside.wait(120)
        self.settle()
        return Road(count / elapsed, cpu, self.relayed() - before - count, busy / count, busy / (busy + idle))

    def serve_cpu(self):
        """The CPU seconds (user and system) serve used so far."""
        with open(f"/proc/{self.service.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def settle(self):
        """Waits until the queue is idle and every message sent so far is in
        the log: Postfix's log service writes its lines a little after the
        deliveries, and a line of one road counted in the next would show as
        a message lost on one and doubled on the other."""
        self.postfix.wait_until_idle(120)
        deadline = time.monotonic() + 60
        while self.relayed() < self.sent and time.monotonic() < deadline:
            time.sleep(0.02)
        # Both of serve's roads take up to SESSIONS of its connections: the
        # connections Postfix keeps to it after a road are let go first, so
        # that the next road does not find them holding its places.
        while self.serve_clients() and time.monotonic() < deadline:
            time.sleep(0.02)
        # The queue files a road wrote are on disk before the next road
        # starts, so that no road pays for the writing back of another's.
        os.sync()

    def serve_clients(self):
        """How many connections to serve's port are open."""
        count = 0
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            try:
                with open(table) as connections:
                    for line in connections.readlines()[1:]:
                        local, state = line.split()[1], line.split()[3]
                        count += int(local.rsplit(":", 1)[1], 16) == self.filter_port and state == "01"
            except FileNotFoundError:
                pass
        return count

    def send(self, port, message_file, count):
        self.sent += count
        subprocess.run(["/usr/sbin/smtp-source", "-s", str(SESSIONS), "-m", str(count), "-f", SENDER,
                        "-t", RELAYED, "-F", message_file, f"127.0.0.1:{port}"], check=True)


def serve_filter_process_limit():
    """The process limit of the transport that takes mail to serve after the
    queue, as master-serve.cf sets it."""
    entry = next(line for line in read_postfix_file(SOURCE, "master-serve.cf").splitlines()
                 if line.startswith("ordanza-smtp "))
    return int(entry.split()[6])


ROADS = ("before", "proxy", "after", "bare-after", "altermime", "alone")
SIZES = ("5k", "50k", "2.7m")


def options():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source")
    parser.add_argument("bin")
    parser.add_argument("messages", nargs="?", type=int, default=400)
    parser.add_argument("--roads", default=",".join(ROADS))
    parser.add_argument("--sizes", default=",".join(SIZES))
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--around-serve", default="")
    parser.add_argument("--cold", type=float, default=None)
    parsed = parser.parse_args()
    for name, known in (("roads", ROADS), ("sizes", SIZES)):
        chosen = getattr(parsed, name).split(",")
        unknown = [item for item in chosen if item not in known]
        if unknown:
            parser.error(f"--{name}: unknown {', '.join(unknown)} (known: {', '.join(known)})")
        setattr(parsed, name, chosen)
    return parsed


def main():
    chosen = options()
    count = chosen.messages
    work = tempfile.mkdtemp(prefix="kv-bench-postfix-")
    os.chmod(work, 0o755)
    bench = Bench(work, os.path.abspath(chosen.bin))
    try:
        messages = []
        for size, name, make, share in (("5k", "5 KB plain", plain_message, 1),
                                        ("50k", "50 KB HTML reply", html_reply_message, 2),
                                        ("2.7m", "2.7 MB with attachment", attachment_message, 10)):
            if size not in chosen.sizes:
                continue
            path = os.path.join(work, name.split()[0] + ".eml")
            with open(path, "w") as out:
                out.write(make())
            messages.append((name, path, max(10, count // share), os.path.getsize(path)))
        bench.start()
        bench.check_footers()
        print(f"{os.cpu_count()} cores; load average before: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
        print(f"no warm-up: {chosen.cold:g} s of idling before each road" if chosen.cold is not None
              else "each road warmed up with two messages a session")
        # Beside them: Postfix alone, the same messages through its port that
        # filters nothing (one pass through its queue; an after-queue filter's
        # road makes two, a before-queue filter's one).
        # The roads that filter nothing are serve's peers: its share of each
        # is what the filter itself costs.
        roads = [road for road in (("before", "serve before queue", bench.before_queue_port),
                                   ("proxy", "bare proxy", bench.bare_proxy_port),
                                   ("after", "serve after queue", bench.postfix.port),
                                   ("bare-after", "bare after queue", bench.bare_after_queue_port),
                                   ("altermime", "altermime pipe", bench.altermime_port),
                                   ("alone", "Postfix alone", bench.next_hop_port)) if road[0] in chosen.roads]
        print(f"{'message':<28} {'count':>5} " + " ".join(f"{name:>19}" for _, name, _ in roads))
        for name, path, n, size in messages:
            for _ in range(chosen.runs):
                results = [bench.run(port, path, n, chosen.around_serve if key in ("before", "after") else None,
                                     chosen.cold)
                           for key, _, port in roads]
                rates = {key: result.rate for (key, _, _), result in zip(roads, results)}
                print(f"{name + f' ({size / 1024:.0f} KB)':<28} {n:>5} " +
                      " ".join(f"{result.rate:>13.1f} msg/s" for result in results), flush=True)
                shares = [f"{label}: {percent_of(rates[ours], rates[peer])} of the {peer_name}"
                          for label, ours, peer, peer_name in (("before", "before", "proxy", "bare proxy"),
                                                               ("before", "before", "alone", "Postfix alone"),
                                                               ("after", "after", "bare-after", "bare after-queue filter"),
                                                               ("after", "after", "alone", "Postfix alone"),
                                                               ("altermime", "altermime", "alone", "Postfix alone"))
                          if ours in rates and peer in rates]
                if shares:
                    print(f"{'':<34} " + "; ".join(shares), flush=True)
                cpu = [f"{key} {1000 * result.serve_cpu / n:.2f} ms" for (key, _, _), result in zip(roads, results)
                       if key in ("before", "after")]
                if cpu:
                    print(f"{'':<34} serve's CPU per message: " + ", ".join(cpu), flush=True)
                # A road that keeps every core busy is bound by CPU: there
                # what serve itself costs shows in its share directly.
                print(f"{'':<34} the machine's CPU per message (busy share): " +
                      ", ".join(f"{key} {1000 * result.machine_cpu_per_message:.1f} ms ({100 * result.machine_busy:.0f}%)"
                                for (key, _, _), result in zip(roads, results)), flush=True)
                print(f"{'':<34} lost/doubled: " + ", ".join(f"{road} {describe(result.off)}"
                                                             for (_, road, _), result in zip(roads, results)
                                                             if road != "Postfix alone"), flush=True)
        print(f"load average after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    finally:
        bench.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def percent_of(rate, peer):
    return f"{100 * rate / peer:.0f}%"


def describe(off):
    return "none" if off == 0 else (f"{-off} lost" if off < 0 else f"{off} doubled")


if __name__ == "__main__":
    sys.exit(main())
