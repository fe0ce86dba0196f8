"""KvSmtpSvc behind a real Postfix, set up as the README's "Behind Postfix"
section says: an installation folder owned as it describes, and the
master.cf lines of the repository as they stand, with only the installation
folder moved from /opt/ordanza into the build folder and the filter's ports
moved to free ones (and one recipient refused by the port that takes the
filtered mail back, as a next hop may refuse one), and the main.cf lines of scripts/postfix/main.cf with
the instance's own folders and mailboxes in the place of the site's. The
same cases run on the three roads: "KvSmtpSvc deliver" as a pipe command
(scripts/postfix/master.cf), and the resident "KvSmtpSvc serve" (started as
scripts/postfix/ordanza-serve.service says) after Postfix's queue
(scripts/postfix/master-serve.cf) and before it
(scripts/postfix/master-before-queue.cf). Mail comes in over SMTP and is
read from the mailboxes Postfix delivers it to, counted so that a lost or
doubled message fails.

Needs root (Postfix, the user ordanza) and the build's programs; run by
CTest with KV_SOURCE_DIR, KV_BIN_DIR, KV_WORK_DIR and KV_TESTDATA_DIR set.
Exits with 77 (skipped) when it cannot run.
"""

import atexit
import base64
import email
import email.policy
import os
import shutil
import signal
import smtplib
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ordanza_setup import (README_FOLDER, accepts_connections, ensure_user, install, move_ports,  # noqa: E402
                           read_postfix_file, reachable_by_everybody, run, start_serve)
from private_postfix import PrivatePostfix, free_loopback_port  # noqa: E402

SOURCE = os.environ.get("KV_SOURCE_DIR", "")
BIN = os.environ.get("KV_BIN_DIR", "")
WORK = os.environ.get("KV_WORK_DIR", "")
TESTDATA = os.environ.get("KV_TESTDATA_DIR", "")
SAMPLE = os.path.join(SOURCE, "scripts", "sample")
MAILBOXES = {"example.com": ["anna", "carl"], "example.org": ["bob", "carol", "dave", "bób"]}
# A mailbox the front of Postfix takes mail for and the next hop refuses:
# the port that takes the filtered mail back refuses it at RCPT, and on the
# pipe road, where nothing refuses a recipient before the queue, its
# delivery fails for good.
REFUSED = "carol@example.org"
REFUSAL = "550 5.1.1 refused by the next hop"
FOOTER = b"Sales Manager"  # Anna's title, in her personal signature


def message(headers, body):
    """A message with CR LF line ends as a mail client sends it."""
    text = "".join(f"{name}: {value}\n" for name, value in headers) + "\n" + body
    return text.replace("\n", "\r\n").encode()


def tnef_attribute(attribute, data):
    """One message-level TNEF attribute with its checksum."""
    return struct.pack("<BII", 1, attribute, len(data)) + data + struct.pack("<H", sum(data) & 0xFFFF)


def sample_message():
    with open(os.path.join(SAMPLE, "message.eml"), "rb") as sample:
        return sample.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def as_received(delivered):
    """A delivered message without the header fields Postfix puts in front."""
    added = (b"Return-Path:", b"X-Original-To:", b"Delivered-To:", b"Received:")
    lines = delivered.replace(b"\r\n", b"\n").split(b"\n")
    start = 0
    while start < len(lines) and (lines[start].startswith(added) or lines[start][:1] in (b" ", b"\t")):
        start += 1
    return b"\r\n".join(lines[start:])


def work_folder():
    """A build folder that other users cannot get into (a checkout under
    /root) cannot hold the instance: then one under /tmp does."""
    if reachable_by_everybody(os.path.dirname(os.path.abspath(WORK))):
        return WORK
    work = tempfile.mkdtemp(prefix="kv-postfix-test-")
    os.chmod(work, 0o755)
    atexit.register(shutil.rmtree, work, True)
    return work


class BehindPostfixCases:
    """The cases of one road; a subclass sets the road up. The deferred
    message's log line names `cls.filter_relay`."""

    road = None

    @classmethod
    def setUpClass(cls):
        ensure_user()
        work = os.path.join(work_folder(), cls.road)
        os.makedirs(work, exist_ok=True)
        os.chmod(work, 0o755)
        cls.work = work
        cls.folder = os.path.join(work, "opt-ordanza")
        install(cls.folder, BIN, SAMPLE)
        cls.refusals = os.path.join(work, "refused")
        with open(cls.refusals, "w") as refusals:
            refusals.write(f"{REFUSED} {REFUSAL}\n")
        cls.postfix = PrivatePostfix(os.path.join(work, "postfix"), cls.master_fragment(), MAILBOXES,
                                     main_cf=cls.refusing_main_cf(), site_main_cf=read_postfix_file(SOURCE, "main.cf"))
        # Stopped whatever happens: at the end, on a failure, when CTest ends
        # the test for taking too long.
        atexit.register(cls.stop_all)
        signal.signal(signal.SIGTERM, cls.end_on_signal)
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})  # not while it starts
        try:
            cls.start_filter()
            cls.postfix.start()
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})

    @classmethod
    def master_fragment(cls):
        raise NotImplementedError

    @classmethod
    def refusing_main_cf(cls):
        """The main.cf lines that make the next hop refuse REFUSED, if any."""
        return {}

    @classmethod
    def start_filter(cls):
        """Starts what runs beside Postfix, if anything."""

    @classmethod
    def stop_filter(cls):
        pass

    @classmethod
    def stop_all(cls):
        cls.postfix.stop()
        cls.stop_filter()

    @classmethod
    def end_on_signal(cls, number, _frame):
        cls.stop_all()
        os._exit(128 + number)

    @classmethod
    def tearDownClass(cls):
        cls.stop_all()

    def setUp(self):
        self.settings = os.path.join(self.folder, "settings.dat")
        with open(self.settings, "rb") as settings:
            self.good_settings = settings.read()
        self.addCleanup(self.restore_settings)

    def restore_settings(self):
        with open(self.settings, "wb") as settings:
            settings.write(self.good_settings)

    def deliver(self, sender, recipients, data, deliveries, refused=None):
        """Sends `data` and waits until Postfix is done; every mailbox of
        `deliveries` ({address: count}) then holds exactly that many more
        messages, and the others none more. The new messages by address;
        the recipients refused at RCPT go into `refused`."""
        before = {f"{user}@{domain}": len(self.postfix.mailbox(f"{user}@{domain}"))
                  for domain, users in MAILBOXES.items() for user in users}
        answers = self.postfix.send(sender, recipients, data)
        if refused is not None:
            refused.update(answers)
        self.postfix.wait_until_idle()
        arrived = {a: self.postfix.mailbox(a)[n:] for a, n in before.items()}
        for address, messages in arrived.items():
            self.assertEqual(len(messages), deliveries.get(address, 0), f"{address}\n{self.postfix.log()[-3000:]}")
        return arrived

    def test_the_sample_message_from_inside_to_outside_arrives_once_with_its_footer(self):
        arrived = self.deliver("anna@example.com", ["bob@example.org"], sample_message(), {"bob@example.org": 1})
        delivered = arrived["bob@example.org"][0]
        self.assertIn(FOOTER, delivered)
        self.assertIn(b"Subject: Our offer for the second quarter", delivered)

    def test_to_cc_and_bcc_across_two_domains_arrive_once_each_and_the_bcc_stays_hidden(self):
        data = message([("From", "Anna Kowalska <anna@example.com>"), ("To", "Bob <bob@example.org>"),
                        ("Cc", "Carl <carl@example.com>"), ("Subject", "Three of us"),
                        ("Message-ID", "<three@example.com>")], "Hello both.\n")
        recipients = ["bob@example.org", "carl@example.com", "dave@example.org"]
        arrived = self.deliver("anna@example.com", recipients, data, {a: 1 for a in recipients})
        for address in recipients:
            delivered = arrived[address][0]
            self.assertIn(FOOTER, delivered, address)  # one message, one footer for all
            self.assertNotIn(b"\nBcc:", delivered.replace(b"\r\n", b"\n"), address)
            if address != "dave@example.org":
                self.assertNotIn(b"dave", delivered, address)

    def test_a_recipient_the_next_hop_refuses_costs_the_others_nothing(self):
        data = message([("From", "Anna Kowalska <anna@example.com>"), ("To", "Bob <bob@example.org>"),
                        ("Cc", "Carol <carol@example.org>, Dave <dave@example.org>"), ("Subject", "One refused"),
                        ("Message-ID", "<one-refused@example.com>")], "Hello all.\n")
        recipients = ["bob@example.org", REFUSED, "dave@example.org"]
        expected = {"bob@example.org": 1, "dave@example.org": 1}
        if not self.refused_at_rcpt:
            expected["anna@example.com"] = 1  # Postfix returns the message to her, for carol only
        refused = {}
        arrived = self.deliver("anna@example.com", recipients, data, expected, refused)
        for address in ("bob@example.org", "dave@example.org"):
            self.assertIn(FOOTER, arrived[address][0], address)
        if self.refused_at_rcpt:
            self.assertEqual(list(refused), [REFUSED])
            self.assertEqual(refused[REFUSED][0], 550, refused)
            self.assertIn(b"refused by the next hop", refused[REFUSED][1])
        else:
            self.assertEqual(refused, {})
            bounce = arrived["anna@example.com"][0]
            self.assertIn(f"<{REFUSED}>: ".encode(), bounce)
            self.assertNotIn(b"<bob@example.org>: ", bounce)
            self.assertNotIn(b"<dave@example.org>: ", bounce)

    def tnef_message(self, subject, message_id, tnef):
        return message([("From", "Anna Kowalska <anna@example.com>"), ("To", "Bob <bob@example.org>"),
                        ("Subject", subject), ("Message-ID", message_id), ("MIME-Version", "1.0"),
                        ("Content-Type", 'application/ms-tnef; name="winmail.dat"'),
                        ("Content-Transfer-Encoding", "base64")],
                       base64.encodebytes(tnef).decode())

    def html_body_of(self, delivered, folder):
        """The HTML body the tnef program saves from a delivered TNEF message."""
        work = os.path.join(WORK, folder)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        with open(os.path.join(work, "winmail.dat"), "wb") as out:
            out.write(delivered.get_payload(decode=True))
        run("tnef", "--save-body=body", "--body-pref=h", "-f", "winmail.dat", cwd=work)
        with open(os.path.join(work, "body.html"), "rb") as body:
            return body.read()

    def test_a_tnef_message_arrives_once_with_its_footer(self):
        sample = os.path.join(TESTDATA, "tnef", "body.tnef")
        if not os.path.isfile(sample) or not shutil.which("tnef"):
            self.skipTest("no TNEF sample or no tnef program")
        with open(sample, "rb") as stream:
            data = self.tnef_message("Report", "<tnef@example.com>", stream.read())
        arrived = self.deliver("anna@example.com", ["bob@example.org"], data, {"bob@example.org": 1})
        delivered = email.message_from_bytes(arrived["bob@example.org"][0], policy=email.policy.compat32)
        self.assertEqual(delivered["Message-ID"], "<tnef@example.com>")  # replies still thread
        self.assertIn(FOOTER, self.html_body_of(delivered, "tnef-body"))

    def test_a_plain_text_tnef_message_in_code_page_1251_arrives_once_footed_within_the_size_limit(self):
        if not shutil.which("tnef"):
            self.skipTest("no tnef program")
        # 1.4 MB of Cyrillic text, as Outlook stores a plain-text message: the
        # HTML body made of it must not outgrow Postfix's default size limit.
        text = ("Добрый день! Отчёт за квартал во вложении.\r\n" * 30000).encode("cp1251")
        properties = (struct.pack("<I", 2) + struct.pack("<HHI", 0x0003, 0x3FDE, 1251)
                      + struct.pack("<HHII", 0x001E, 0x1000, 1, len(text) + 1) + text + b"\0"
                      + b"\0" * (-(len(text) + 1) % 4))
        tnef = (struct.pack("<IH", 0x223E9F78, 1) + tnef_attribute(0x00089006, struct.pack("<I", 0x00010000))
                + tnef_attribute(0x00069007, struct.pack("<II", 1251, 0)) + tnef_attribute(0x00069003, properties))
        data = self.tnef_message("Quarter", "<tnef-1251@example.com>", tnef)
        arrived = self.deliver("anna@example.com", ["bob@example.org"], data, {"bob@example.org": 1})
        delivered = email.message_from_bytes(arrived["bob@example.org"][0], policy=email.policy.compat32)
        html = self.html_body_of(delivered, "tnef-1251")
        self.assertIn(b"charset=windows-1251", html)
        self.assertIn(text.decode("cp1251"), html.decode("cp1251"))
        self.assertIn(FOOTER, html)
        # The text once more, its markup and the footer.
        self.assertLess(len(arrived["bob@example.org"][0]), 2.2 * len(data))

    def test_damaged_settings_let_the_message_through_once_unchanged(self):
        with open(self.settings, "wb") as settings:
            settings.write(self.good_settings[:100])
        data = sample_message()
        arrived = self.deliver("anna@example.com", ["bob@example.org"], data, {"bob@example.org": 1})
        self.assertEqual(as_received(arrived["bob@example.org"][0]), data)

    def test_a_delivery_that_fails_leaves_the_message_deferred_until_it_is_mended(self):
        before = len(self.postfix.mailbox("bob@example.org"))
        self.break_delivery()
        try:
            self.postfix.send("anna@example.com", ["bob@example.org"], sample_message())
            self.postfix.wait_until(lambda: self.postfix.queued("deferred") and not self.postfix.queued("active"),
                                    "the message deferred")
            self.assertIn(f"relay={self.filter_relay}", self.postfix.log())
            self.assertIn("status=deferred", self.postfix.log())
            self.assertEqual(len(self.postfix.mailbox("bob@example.org")), before)
        finally:
            self.mend_delivery()
        self.postfix.flush()
        self.postfix.wait_until_idle()
        delivered = self.postfix.mailbox("bob@example.org")[before:]
        self.assertEqual(len(delivered), 1)
        self.assertIn(FOOTER, delivered[0])


class PipeRoadTest(BehindPostfixCases, unittest.TestCase):
    """KvSmtpSvc deliver as Postfix's pipe command, handing mail back with sendmail."""

    road = "pipe"
    filter_relay = "ordanza, "
    refused_at_rcpt = False

    @classmethod
    def master_fragment(cls):
        fragment = read_postfix_file(SOURCE, "master.cf")
        assert README_FOLDER in fragment
        # The mailbox of REFUSED refuses its delivery for good (a Postfix
        # error: transport would be refused at RCPT before the filter).
        return fragment.replace(README_FOLDER, cls.folder) + \
            "refusing  unix  -       n       n       -       -       pipe\n  user=nobody argv=/bin/false\n"

    @classmethod
    def refusing_main_cf(cls):
        transport = os.path.join(cls.work, "transport")
        with open(transport, "w") as lines:
            lines.write(f"{REFUSED} refusing:\n")
        return {"transport_maps": "texthash:" + transport}

    def break_delivery(self):
        # sendmail hands the message to postdrop: a postdrop that fails with
        # 75 makes the delivery fail.
        postdrop = os.path.join(self.postfix.commands, "postdrop")
        shutil.move(postdrop, postdrop + ".real")
        with open(postdrop, "w") as failing:
            failing.write("#!/bin/sh\nexit 75\n")
        os.chmod(postdrop, 0o755)

    def mend_delivery(self):
        postdrop = os.path.join(self.postfix.commands, "postdrop")
        shutil.move(postdrop + ".real", postdrop)


class ServeRoadTest(BehindPostfixCases, unittest.TestCase):
    """The resident KvSmtpSvc serve, which takes mail from Postfix over SMTP
    and hands it back over SMTP to a port that does not filter again."""

    road = "serve"
    master_file = "master-serve.cf"
    service = None
    refused_at_rcpt = False

    @classmethod
    def master_fragment(cls):
        cls.filter_port = free_loopback_port()
        cls.next_hop_port = free_loopback_port()
        while cls.next_hop_port == cls.filter_port:
            cls.next_hop_port = free_loopback_port()
        cls.filter_relay = f"127.0.0.1[127.0.0.1]:{cls.filter_port}"
        return cls.moved_ports(read_postfix_file(SOURCE, cls.master_file))

    @classmethod
    def moved_ports(cls, text):
        restrictions = "smtpd_recipient_restrictions=permit_mynetworks,reject"
        assert restrictions in text
        text = text.replace(restrictions, restrictions.replace(
            "=", f"=check_recipient_access,texthash:{cls.refusals},", 1))
        return move_ports(text, cls.filter_port, cls.next_hop_port)

    @classmethod
    def start_filter(cls):
        cls.service_log = os.path.join(cls.work, "serve.log")
        cls.service = start_serve(SOURCE, cls.folder, cls.filter_port, cls.next_hop_port, cls.service_log)
        cls.starts = getattr(cls, "starts", 0) + 1

    @classmethod
    def read_service_log(cls):
        with open(cls.service_log, errors="replace") as log:
            return log.read()

    @classmethod
    def stop_filter(cls):
        if cls.service and cls.service.poll() is None:
            cls.service.send_signal(signal.SIGTERM)
            cls.service.wait(60)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        assert cls.service.returncode == 0, f"KvSmtpSvc serve ended with {cls.service.returncode}"
        # One sink for all messages of a run of the service, let go when it stopped.
        logs = os.path.join(cls.folder, "Logs")
        text = ""
        for name in os.listdir(logs):
            with open(os.path.join(logs, name), errors="replace") as log:
                text += log.read()
        made, let_go = text.count("Instantiating event sink object."), text.count("Destroying event sink object.")
        assert 1 <= made <= cls.starts and let_go == made, f"{made} sinks made, {let_go} let go, {cls.starts} runs"

    def deliver(self, *args):
        try:
            return super().deliver(*args)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nKvSmtpSvc serve:\n{self.read_service_log()[-3000:]}") from None

    def break_delivery(self):
        # The next hop goes away: Postfix without its port that takes mail
        # back. The service is started anew, so that no connection it keeps
        # to a process of that port from before is used.
        self.stop_filter()
        self.assertEqual(self.service.returncode, 0)
        fragment = self.master_fragment_now()
        self.postfix.set_master_fragment(fragment[:fragment.index(f"127.0.0.1:{self.next_hop_port} ")])
        self.postfix.wait_until(lambda: not accepts_connections(self.next_hop_port), "next hop closed")
        self.start_filter()

    def mend_delivery(self):
        self.postfix.set_master_fragment(self.master_fragment_now())
        self.postfix.wait_until(lambda: accepts_connections(self.next_hop_port), "next hop open")

    def master_fragment_now(self):
        return self.moved_ports(read_postfix_file(SOURCE, self.master_file))

    def test_a_message_with_a_utf8_envelope_arrives_once_with_its_footer(self):
        # Sent with SMTPUTF8, to a UTF-8 address and with UTF-8 in its header:
        # Postfix hands it only to a filter that offers SMTPUTF8, and the
        # filter only to a next hop that does.
        data = message([("From", "Anna Kowalska <anna@example.com>"), ("To", "Bób <bób@example.org>"),
                        ("Subject", "Zażółć gęślą jaźń"), ("Message-ID", "<utf8@example.com>")], "Cześć.\n")
        before = len(self.postfix.mailbox("bób@example.org"))
        with smtplib.SMTP("127.0.0.1", self.postfix.port, timeout=60) as client:
            client.sendmail("anna@example.com", ["bób@example.org"], data, mail_options=["SMTPUTF8"])
        self.postfix.wait_until_idle()
        delivered = self.postfix.mailbox("bób@example.org")[before:]
        self.assertEqual(len(delivered), 1, f"{self.postfix.log()[-3000:]}\n{self.read_service_log()[-3000:]}")
        self.assertIn(FOOTER, delivered[0])
        self.assertIn("Subject: Zażółć gęślą jaźń".encode(), delivered[0])


class BeforeQueueRoadTest(ServeRoadTest):
    """The resident KvSmtpSvc serve as Postfix's smtpd_proxy_filter: the
    message is filtered while the sender waits, and queued once."""

    road = "before-queue"
    master_file = "master-before-queue.cf"
    refused_at_rcpt = True

    def test_a_delivery_that_fails_leaves_the_message_deferred_until_it_is_mended(self):
        """Here the sender is told to try again, and nothing is queued; the
        message sent again arrives once."""
        before = len(self.postfix.mailbox("bob@example.org"))
        self.break_delivery()
        try:
            # Told at RCPT, which the next hop answers.
            with self.assertRaises(smtplib.SMTPRecipientsRefused) as refused:
                self.postfix.send("anna@example.com", ["bob@example.org"], sample_message())
            self.assertEqual(refused.exception.recipients["bob@example.org"][0] // 100, 4, refused.exception)
            self.postfix.wait_until_idle()
            self.assertEqual(len(self.postfix.mailbox("bob@example.org")), before)
        finally:
            self.mend_delivery()
        arrived = self.deliver("anna@example.com", ["bob@example.org"], sample_message(), {"bob@example.org": 1})
        self.assertIn(FOOTER, arrived["bob@example.org"][0])


def can_run():
    if os.geteuid() != 0:
        return "needs root"
    if not shutil.which("postfix", path="/usr/sbin"):
        return "Postfix is not installed"
    if not (SOURCE and BIN and WORK):
        return "KV_SOURCE_DIR, KV_BIN_DIR and KV_WORK_DIR are not set"
    return None


if __name__ == "__main__":
    reason = can_run()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(77)
    unittest.main(verbosity=2)
