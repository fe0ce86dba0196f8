"""An installation set up as the README's "Behind Postfix" section says,
and the resident filter started as scripts/postfix/ordanza-serve.service
says, for the Postfix test and the Postfix benchmark.

The files of scripts/postfix/ are used as they stand, with the installation
folder /opt/ordanza and the filter's ports 10025 and 10026 moved.
"""

import os
import pwd
import shlex
import shutil
import socket
import subprocess
import time

README_FOLDER = "/opt/ordanza"
USER = "ordanza"
FILTER_PORT = ":10025"
NEXT_HOP_PORT = ":10026"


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


def install(folder, bin_folder, sample_folder):
    """The README's steps, with the programs of a build folder."""
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name in os.listdir(bin_folder):
        path = os.path.join(bin_folder, name)
        if name in ("KvSmtpSvc", "KvOrdzSettingsTool", "KvReplyPatternTool") or name.endswith(".so"):
            shutil.copy2(path, folder)
    shutil.copytree(os.path.join(bin_folder, "Data"), os.path.join(folder, "Data"))
    shutil.copy2(os.path.join(sample_folder, "Data", "directory.ldif"), os.path.join(folder, "Data"))
    shutil.copytree(os.path.join(sample_folder, "Templates"), os.path.join(folder, "Templates"))
    for sub in ("Logs", "Statistics", "Archive", "Temp", "Pickup"):
        os.makedirs(os.path.join(folder, sub))
        shutil.chown(os.path.join(folder, sub), USER)
    run("./KvOrdzSettingsTool", "enable", "2", "--senders=internal", "--recipients=external", cwd=folder)
    run("./KvSmtpSvc", "register", os.path.join(folder, "KvOrdzSink.so"), cwd=folder)
    shutil.chown(os.path.join(folder, "registry.reg"), group=USER)
    run("./KvSmtpSvc", "check", f"--user={USER}", cwd=folder)  # fails on any problem it finds


def read_postfix_file(source_folder, name):
    with open(os.path.join(source_folder, "scripts", "postfix", name)) as lines:
        return lines.read()


def move_ports(text, filter_port, next_hop_port):
    assert FILTER_PORT in text and NEXT_HOP_PORT in text
    return text.replace(FILTER_PORT, f":{filter_port}").replace(NEXT_HOP_PORT, f":{next_hop_port}")


def accepts_connections(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5):
            return True
    except OSError:
        return False


def start_serve(source_folder, folder, filter_port, next_hop_port, log_path):
    """KvSmtpSvc serve of the installation `folder`, as the systemd unit
    starts it: its command line, user and group, and the environment systemd
    gives such a service. Returns the process once it listens."""
    unit = dict(line.split("=", 1) for line in read_postfix_file(source_folder, "ordanza-serve.service").splitlines()
                if "=" in line and not line.startswith("#"))
    assert README_FOLDER in unit["ExecStart"]
    command = shlex.split(move_ports(unit["ExecStart"].replace(README_FOLDER, folder), filter_port, next_hop_port))
    user = pwd.getpwnam(unit["User"])
    environment = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": user.pw_dir, "USER": user.pw_name,
                   "LOGNAME": user.pw_name, "SHELL": user.pw_shell}
    with open(log_path, "ab") as log:
        service = subprocess.Popen(command, user=unit["User"], group=unit["Group"], cwd="/", env=environment,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 60
    while not accepts_connections(filter_port):
        if service.poll() is not None or time.monotonic() > deadline:
            with open(log_path, errors="replace") as log:
                raise RuntimeError(f"KvSmtpSvc serve did not start:\n{log.read()}")
        time.sleep(0.05)
    return service


def stop(*processes):
    """Ends each process still running (None ones are passed over)."""
    for process in processes:
        if process and process.poll() is None:
            process.terminate()
            process.wait(timeout=60)
