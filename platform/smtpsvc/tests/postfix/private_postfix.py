"""A private Postfix instance for tests, as root, beside the machine's own.

Everything of the instance lives in one folder: its configuration
(config_directory), queue, data, command folder, log file and the mailboxes.
It listens on a free loopback port only (Postfix's service name "smtp" is
mapped to that port, so master.cf lines written for port 25 serve as they
are), delivers the domains it is given into Maildir folders that a test
reads, sends nothing anywhere else, and never reads or writes /etc/postfix
or port 25. The lines of a master.cf fragment are added to a minimal
master.cf of its own.

Mail that a program running as an ordinary user (a pipe command) hands to
`sendmail` reaches this instance through MAIL_CONFIG, which Postfix sets
for its commands. Postfix's set-group-id `postdrop` refuses a configuration
folder that the machine's main.cf does not list, so the instance's command
folder holds an ordinary copy of `postdrop`, and its maildrop folder is
writable by everybody (sticky), as Postfix's maildrop once was.

    with PrivatePostfix(folder, fragment, domains={...}) as postfix:
        postfix.send("anna@example.com", ["bob@example.org"], message)
        postfix.wait_until_idle()
        postfix.mailbox("bob@example.org")

Run as a program it starts an instance in a folder and leaves it running
(`start FOLDER [FRAGMENT]`), or stops it (`stop FOLDER`).
"""

import json
import os
import shutil
import smtplib
import socket
import subprocess
import sys
import time

MINIMAL_MASTER_CF = """\
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
virtual   unix  -       n       n       -       -       virtual
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
"""

QUEUES = ("maildrop", "incoming", "active", "deferred", "hold")
POSTFIX_COMMANDS = "/usr/sbin"
MAILBOX_OWNER = 65534  # nobody: the virtual delivery agent writes as this user


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def read_main_cf(text):
    """The parameters of main.cf lines (`name = value`, continued on lines
    that start with white space), in order."""
    parameters, name = {}, None
    for line in text.splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line[0] in " \t" and name:
            parameters[name] += " " + line.strip()
            continue
        name, value = (part.strip() for part in line.split("=", 1))
        parameters[name] = value
    return parameters


class PrivatePostfix:
    def __init__(self, folder, master_fragment="", domains=None, main_cf=None, site_main_cf=""):
        """`domains` maps a domain to its mailbox users; `main_cf` adds or
        overrides main.cf parameters. `site_main_cf` is the text of a site's
        main.cf: its parameters come first, and the instance's own folders,
        port, log file and mailboxes take the place of the site's."""
        self.folder = os.path.abspath(folder)
        self.config = os.path.join(self.folder, "etc")
        self.queue = os.path.join(self.folder, "spool")
        self.commands = os.path.join(self.folder, "sbin")
        self.mail = os.path.join(self.folder, "mail")
        self.log_file = os.path.join(self.folder, "maillog")
        self.master_fragment = master_fragment
        self.domains = domains or {}
        self.main_cf = main_cf or {}
        self.site_main_cf = read_main_cf(site_main_cf)
        self.port = None

    # -- life

    def start(self):
        if not shutil.which("postfix", path=POSTFIX_COMMANDS):
            raise RuntimeError("Postfix is not installed (scripts/setup.sh installs it)")
        self.stop()  # what an earlier run left behind
        if os.path.isdir(self.folder):
            shutil.rmtree(self.folder)
        for sub in ("etc", "spool", "data", "sbin", "mail"):
            os.makedirs(os.path.join(self.folder, sub))
        os.chmod(self.folder, 0o755)
        shutil.chown(os.path.join(self.folder, "data"), "postfix")
        self._write_commands()
        self._write_mailboxes()
        self.port = free_loopback_port()
        with open(os.path.join(self.config, "main.cf"), "w") as main:
            for name, value in self._main_cf().items():
                main.write(f"{name} = {value}\n")
        with open(os.path.join(self.config, "master.cf"), "w") as master:
            master.write(MINIMAL_MASTER_CF + self.master_fragment)
        self.postfix("start")
        # Ordinary users drop mail through the copy of postdrop.
        os.chmod(os.path.join(self.queue, "maildrop"), 0o1733)
        os.chmod(os.path.join(self.queue, "public"), 0o711)
        return self

    def stop(self):
        """Stops the instance when it runs; waits until its master is gone."""
        pid = self._master_pid()
        if pid is None:
            return
        self.postfix("stop", check=False)
        while _is_running(pid):
            time.sleep(0.05)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # -- mail

    def send(self, sender, recipients, message):
        """Submits `message` (bytes) over SMTP on the instance's port; the
        recipients refused at RCPT ({address: (code, reply)})."""
        with smtplib.SMTP("127.0.0.1", self.port, timeout=60) as client:
            return client.sendmail(sender, recipients, message)

    def mailbox(self, address):
        """The messages delivered to `address`, oldest first (bytes)."""
        user, domain = address.split("@")
        new = os.path.join(self.mail, domain, user, "new")
        if not os.path.isdir(new):
            return []
        names = sorted(os.listdir(new), key=lambda n: os.stat(os.path.join(new, n)).st_mtime_ns)
        messages = []
        for name in names:
            with open(os.path.join(new, name), "rb") as message:
                messages.append(message.read())
        return messages

    def queued(self, queue=None):
        """Names of the queue files waiting (in one queue, or in all)."""
        names = []
        for name in [queue] if queue else QUEUES:
            for root, _, files in os.walk(os.path.join(self.queue, name)):
                names.extend(files)
        return names

    def wait_until(self, condition, what, timeout=60):
        """Looks at `condition` until it holds; fails after `timeout` s."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"Postfix: no {what} within {timeout} s\n{self.log()[-4000:]}")
            time.sleep(0.1)

    def wait_until_idle(self, timeout=60):
        """Waits until no message waits or is on its way. A message is in one
        of the queue folders (a copy handed back by a filter in the maildrop)
        until it is in its mailboxes or bounced, so every delivery that will
        come has come then; a deferred message keeps the queue from idling."""
        self.wait_until(lambda: not self.queued(), "idle queue", timeout)

    def flush(self):
        """Tries every deferred message again now."""
        subprocess.run([os.path.join(POSTFIX_COMMANDS, "postqueue"), "-c", self.config, "-f"], check=True)

    def log(self):
        try:
            with open(self.log_file, errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def set_master_fragment(self, fragment):
        """Replaces the lines added to master.cf and reloads the instance."""
        self.master_fragment = fragment
        with open(os.path.join(self.config, "master.cf"), "w") as master:
            master.write(MINIMAL_MASTER_CF + fragment)
        self.postfix("reload")

    def postfix(self, *args, check=True):
        return subprocess.run([os.path.join(POSTFIX_COMMANDS, "postfix"), "-c", self.config, *args],
                              check=check, capture_output=True, text=True)

    # -- set-up

    def _main_cf(self):
        # What a site's main.cf may say otherwise...
        parameters = {
            "compatibility_level": "3.6",
            "myhostname": "mail.example.com",
            "mynetworks": "127.0.0.0/8",
            "smtpd_relay_restrictions": "permit_mynetworks, reject",
            "biff": "no",
        }
        parameters.update(self.site_main_cf)
        # ...and what is the instance's own: its folders, port and log, and
        # its mailboxes in the place of the site's; nothing leaves it.
        for name in ("relay_domains", "transport_maps", "relayhost"):
            parameters.pop(name, None)
        parameters.update({
            "config_directory": self.config,
            "queue_directory": self.queue,
            "data_directory": os.path.join(self.folder, "data"),
            "command_directory": self.commands,
            "maillog_file": self.log_file,
            "maillog_file_prefixes": self.folder,
            "mydestination": "",
            "inet_interfaces": "127.0.0.1",
            "inet_protocols": "ipv4",
            "known_tcp_ports": f"smtp={self.port}",
            "alias_maps": "",
            "alias_database": "",
            "virtual_mailbox_domains": " ".join(sorted(self.domains)),
            "virtual_mailbox_base": self.mail,
            "virtual_mailbox_maps": "texthash:" + os.path.join(self.config, "mailboxes"),
            "virtual_uid_maps": f"static:{MAILBOX_OWNER}",
            "virtual_gid_maps": f"static:{MAILBOX_OWNER}",
            "default_transport": "error:tests send nothing out",
            "relay_transport": "error:tests send nothing out",
        })
        parameters.update(self.main_cf)
        return parameters

    def _write_commands(self):
        for name in os.listdir(POSTFIX_COMMANDS):
            if name.startswith("post") or name == "sendmail":
                os.symlink(os.path.join(POSTFIX_COMMANDS, name), os.path.join(self.commands, name))
        postdrop = os.path.join(self.commands, "postdrop")
        os.remove(postdrop)
        shutil.copyfile(os.path.join(POSTFIX_COMMANDS, "postdrop"), postdrop)
        os.chmod(postdrop, 0o755)

    def _write_mailboxes(self):
        with open(os.path.join(self.config, "mailboxes"), "w") as mailboxes:
            for domain, users in self.domains.items():
                for user in users:
                    mailboxes.write(f"{user}@{domain} {domain}/{user}/\n")
        os.chown(self.mail, MAILBOX_OWNER, MAILBOX_OWNER)

    def _master_pid(self):
        try:
            with open(os.path.join(self.queue, "pid", "master.pid")) as pid_file:
                pid = int(pid_file.read().strip())
        except (OSError, ValueError):
            return None
        return pid if _is_running(pid) else None


def _is_running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def main(argv):
    if len(argv) >= 2 and argv[0] == "start":
        fragment = ""
        if len(argv) > 2:
            with open(argv[2]) as lines:
                fragment = lines.read()
        postfix = PrivatePostfix(argv[1], fragment, {"example.com": ["anna"], "example.org": ["bob"]}).start()
        print(json.dumps({"folder": postfix.folder, "config": postfix.config, "port": postfix.port}))
        return 0
    if len(argv) == 2 and argv[0] == "stop":
        PrivatePostfix(argv[1]).stop()
        return 0
    print("usage: private_postfix.py start FOLDER [MASTER_CF_FRAGMENT] | stop FOLDER", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
