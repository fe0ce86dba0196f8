"""KvSmtpSvc behind a real Postfix, set up as the README's "Behind Postfix"
section says: an installation folder owned as it describes, and the
master.cf lines of scripts/postfix/master.cf as they stand, with only the
installation folder moved from /opt/ordanza into the build folder. Mail comes
in over SMTP and is read from the mailboxes Postfix delivers it to.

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
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from private_postfix import PrivatePostfix  # noqa: E402

SOURCE = os.environ.get("KV_SOURCE_DIR", "")
BIN = os.environ.get("KV_BIN_DIR", "")
WORK = os.environ.get("KV_WORK_DIR", "")
TESTDATA = os.environ.get("KV_TESTDATA_DIR", "")
SAMPLE = os.path.join(SOURCE, "scripts", "sample")
README_FOLDER = "/opt/ordanza"
USER = "ordanza"
MAILBOXES = {"example.com": ["anna", "carl"], "example.org": ["bob", "dave"]}
FOOTER = b"Sales Manager"  # Anna's title, in her personal signature


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True)


def ensure_user():
    """The README's user and group, made the way it says when missing."""
    if subprocess.run(["getent", "group", USER], capture_output=True).returncode != 0:
        run("groupadd", "--system", USER)
    if subprocess.run(["id", USER], capture_output=True).returncode != 0:
        run("useradd", "--system", "--gid", USER, "--no-create-home", "--home-dir", "/nonexistent",
            "--shell", "/usr/sbin/nologin", USER)


def reachable_by_everybody(folder):
    """Whether other users (Postfix's, ordanza) can get into `folder`."""
    path = os.path.abspath(folder)
    while True:
        if os.path.exists(path) and not os.stat(path).st_mode & 0o001:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def install(folder):
    """The README's steps, with the programs of this build."""
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name in os.listdir(BIN):
        path = os.path.join(BIN, name)
        if name in ("KvSmtpSvc", "KvOrdzSettingsTool", "KvReplyPatternTool") or name.endswith(".so"):
            shutil.copy2(path, folder)
    shutil.copytree(os.path.join(BIN, "Data"), os.path.join(folder, "Data"))
    shutil.copy2(os.path.join(SAMPLE, "Data", "directory.ldif"), os.path.join(folder, "Data"))
    shutil.copytree(os.path.join(SAMPLE, "Templates"), os.path.join(folder, "Templates"))
    for sub in ("Logs", "Statistics", "Archive", "Temp", "Pickup"):
        os.makedirs(os.path.join(folder, sub))
        shutil.chown(os.path.join(folder, sub), USER)
    run("./KvOrdzSettingsTool", "enable", "2", "--senders=internal", "--recipients=external", cwd=folder)
    run("./KvSmtpSvc", "register", os.path.join(folder, "KvOrdzSink.so"), cwd=folder)
    shutil.chown(os.path.join(folder, "registry.reg"), group=USER)


def message(headers, body):
    """A message with CR LF line ends as a mail client sends it."""
    text = "".join(f"{name}: {value}\n" for name, value in headers) + "\n" + body
    return text.replace("\n", "\r\n").encode()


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


class BehindPostfixTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ensure_user()
        # A build folder that other users cannot get into (a checkout under
        # /root) cannot hold the instance: then one under /tmp does.
        work = WORK
        if not reachable_by_everybody(os.path.dirname(os.path.abspath(WORK))):
            work = tempfile.mkdtemp(prefix="kv-postfix-test-")
            os.chmod(work, 0o755)
            atexit.register(shutil.rmtree, work, True)
        cls.folder = os.path.join(work, "opt-ordanza")
        install(cls.folder)
        with open(os.path.join(SOURCE, "scripts", "postfix", "master.cf")) as lines:
            fragment = lines.read()
        assert README_FOLDER in fragment
        cls.postfix = PrivatePostfix(os.path.join(work, "postfix"), fragment.replace(README_FOLDER, cls.folder),
                                     MAILBOXES)
        # Stopped whatever happens: at the end, on a failure, when CTest ends
        # the test for taking too long.
        atexit.register(cls.postfix.stop)
        signal.signal(signal.SIGTERM, cls.end_on_signal)
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})  # not while it starts
        try:
            cls.postfix.start()
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM})

    @classmethod
    def end_on_signal(cls, number, _frame):
        cls.postfix.stop()
        os._exit(128 + number)

    @classmethod
    def tearDownClass(cls):
        cls.postfix.stop()

    def setUp(self):
        self.settings = os.path.join(self.folder, "settings.dat")
        with open(self.settings, "rb") as settings:
            self.good_settings = settings.read()
        self.addCleanup(self.restore_settings)

    def restore_settings(self):
        with open(self.settings, "wb") as settings:
            settings.write(self.good_settings)

    def deliver(self, sender, recipients, data, deliveries):
        """Sends `data` and waits until Postfix is done; every mailbox of
        `deliveries` ({address: count}) then holds exactly that many more
        messages, and the others none more. The new messages by address."""
        before = {f"{user}@{domain}": len(self.postfix.mailbox(f"{user}@{domain}"))
                  for domain, users in MAILBOXES.items() for user in users}
        self.postfix.send(sender, recipients, data)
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

    def test_a_tnef_message_arrives_once_with_its_footer(self):
        sample = os.path.join(TESTDATA, "tnef", "body.tnef")
        if not os.path.isfile(sample) or not shutil.which("tnef"):
            self.skipTest("no TNEF sample or no tnef program")
        with open(sample, "rb") as stream:
            tnef = stream.read()
        data = message([("From", "Anna Kowalska <anna@example.com>"), ("To", "Bob <bob@example.org>"),
                        ("Subject", "Report"), ("Message-ID", "<tnef@example.com>"), ("MIME-Version", "1.0"),
                        ("Content-Type", 'application/ms-tnef; name="winmail.dat"'),
                        ("Content-Transfer-Encoding", "base64")],
                       base64.encodebytes(tnef).decode())
        arrived = self.deliver("anna@example.com", ["bob@example.org"], data, {"bob@example.org": 1})
        delivered = email.message_from_bytes(arrived["bob@example.org"][0], policy=email.policy.compat32)
        work = os.path.join(WORK, "tnef-body")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        with open(os.path.join(work, "winmail.dat"), "wb") as out:
            out.write(delivered.get_payload(decode=True))
        run("tnef", "--save-body=body", "--body-pref=h", "-f", "winmail.dat", cwd=work)
        with open(os.path.join(work, "body.html"), "rb") as body:
            self.assertIn(FOOTER, body.read())

    def test_damaged_settings_let_the_message_through_once_unchanged(self):
        with open(self.settings, "wb") as settings:
            settings.write(self.good_settings[:100])
        data = sample_message()
        arrived = self.deliver("anna@example.com", ["bob@example.org"], data, {"bob@example.org": 1})
        self.assertEqual(as_received(arrived["bob@example.org"][0]), data)

    def test_a_delivery_that_fails_leaves_the_message_deferred_until_it_is_mended(self):
        # sendmail hands the message to postdrop: a postdrop that fails with
        # 75 makes the delivery fail.
        postdrop = os.path.join(self.postfix.commands, "postdrop")
        shutil.move(postdrop, postdrop + ".real")
        with open(postdrop, "w") as failing:
            failing.write("#!/bin/sh\nexit 75\n")
        os.chmod(postdrop, 0o755)
        before = len(self.postfix.mailbox("bob@example.org"))
        try:
            self.postfix.send("anna@example.com", ["bob@example.org"], sample_message())
            self.postfix.wait_until(lambda: self.postfix.queued("deferred") and not self.postfix.queued("active"),
                                    "the message deferred")
            self.assertIn("relay=ordanza, ", self.postfix.log())
            self.assertIn("status=deferred", self.postfix.log())
            self.assertEqual(len(self.postfix.mailbox("bob@example.org")), before)
        finally:
            shutil.move(postdrop + ".real", postdrop)
        self.postfix.flush()
        self.postfix.wait_until_idle()
        delivered = self.postfix.mailbox("bob@example.org")[before:]
        self.assertEqual(len(delivered), 1)
        self.assertIn(FOOTER, delivered[0])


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
