#!/usr/bin/env python3
"""A private PostgreSQL cluster for the tests and the benchmarks.

    private_postgres.py start [PID]        a new cluster in a temporary directory on a free
                                           loopback port; prints its directory. With a PID,
                                           destroyed when that process ends, however it ends
    private_postgres.py createdb DIR NAME  a new database; prints its connection URI
    private_postgres.py stop DIR           a clean stop (the cluster stays)
    private_postgres.py restart DIR        starts a stopped or killed cluster again
    private_postgres.py kill DIR           SIGKILL to the postmaster and its processes, as a
                                           crash would be; returns once all of them are gone
    private_postgres.py destroy DIR        stops it and removes the directory

Connections need the password in DIR/passfile: set PGPASSFILE to it (the URIs hold none).
PostgreSQL refuses to run as root, so as root the cluster belongs to the postgres system user.
Nothing here touches a cluster someone else started.
"""

import json
import os
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

BIN = "/usr/lib/postgresql/15/bin"
USER = "quilloras"


def as_owner(argv):
    if os.geteuid() == 0:
        return ["runuser", "-u", "postgres", "--"] + argv
    return argv


def run(argv, **kw):
    return subprocess.run(as_owner(argv), check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, **kw)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def state(directory):
    with open(os.path.join(directory, "cluster.json")) as f:
        return json.load(f)


def running(data):
    return subprocess.run(as_owner([f"{BIN}/pg_ctl", "-D", data, "status"]),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def pg_ctl_start(directory):
    data = os.path.join(directory, "data")
    if running(data):
        return
    # A killed cluster's processes are all gone by now (see kill), so its shared memory is
    # free and the start needs no second try. Crash recovery may take long on a loaded
    # machine: pg_ctl waits for the server to accept connections, however long that takes.
    log = os.path.join(directory, "server.log")
    try:
        run([f"{BIN}/pg_ctl", "-D", data, "-l", log, "-w", "-t", "3600", "start"])
    except subprocess.CalledProcessError as e:
        try:
            with open(log) as f:
                e.stderr = (e.stderr or "") + "server.log ends:\n" + "".join(f.readlines()[-20:])
        except OSError:
            pass
        raise


def watch(directory, pid):
    """Destroys the cluster once the process pid has gone, in a detached child."""
    if os.fork() != 0:
        return
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        if not os.path.exists(directory):
            os._exit(0)
        time.sleep(0.5)
    destroy(directory)
    os._exit(0)


def start(owner=None):
    directory = tempfile.mkdtemp(prefix="quilloras-pg-")
    if os.geteuid() == 0:
        account = pwd.getpwnam("postgres")
        os.chown(directory, account.pw_uid, account.pw_gid)
    os.chmod(directory, 0o700)
    password = secrets.token_hex(16)
    pwfile = os.path.join(directory, "pwfile")
    with open(pwfile, "w") as f:
        f.write(password + "\n")
    if os.geteuid() == 0:
        os.chown(pwfile, account.pw_uid, account.pw_gid)
    data = os.path.join(directory, "data")
    run([f"{BIN}/initdb", "-D", data, "-U", USER, "--pwfile", pwfile, "--auth-local=trust",
         "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync"])
    os.remove(pwfile)
    port = free_port()
    with open(os.path.join(data, "postgresql.auto.conf"), "a") as f:
        f.write(f"listen_addresses = '127.0.0.1'\nport = {port}\n"
                f"unix_socket_directories = '{directory}'\nmax_connections = 200\n"
                "fsync = on\nshared_buffers = 32MB\n")
    # The password file is the connecting user's: root's, or whoever runs this.
    passfile = os.path.join(directory, "passfile")
    fd = os.open(passfile, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(f"127.0.0.1:{port}:*:{USER}:{password}\n")
    with open(os.path.join(directory, "cluster.json"), "w") as f:
        json.dump({"port": port}, f)
    pg_ctl_start(directory)
    print(directory, flush=True)
    if owner is not None:
        watch(directory, int(owner))


def createdb(directory, name):
    port = state(directory)["port"]
    run([f"{BIN}/createdb", "-h", directory, "-p", str(port), "-U", USER, name])
    print(f"postgresql://{USER}@127.0.0.1:{port}/{name}")


def stop(directory):
    run([f"{BIN}/pg_ctl", "-D", os.path.join(directory, "data"), "-m", "fast", "-w", "stop"])


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                # The command name in parentheses may hold spaces: the fields follow its ")".
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (OSError, IndexError):
        return True


def kill(directory):
    with open(os.path.join(directory, "data", "postmaster.pid")) as f:
        pid = int(f.readline())
    # The backends and helpers hold the cluster's shared memory until they exit, and a new
    # postmaster refuses to start while they do: all of them go at once, as in a crash of the
    # machine's database service, and the next start finds nothing in its way.
    # Stopped first, the postmaster forks no new backend while they are counted.
    os.kill(pid, signal.SIGSTOP)
    processes = [pid] + children(pid)
    for p in processes:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass
    # SIGKILL cannot be refused: each one ends, only later on a loaded machine.
    while not all(gone(p) for p in processes):
        time.sleep(0.02)
    # An ended postmaster stays a zombie until the system's reaper collects it, which may
    # take long, and a zombie's pid still counts as alive: a new postmaster would take the
    # lock files it left for a running server's and refuse to start. They are stale now.
    port = state(directory)["port"]
    for lock in (os.path.join(directory, "data", "postmaster.pid"),
                 os.path.join(directory, f".s.PGSQL.{port}.lock")):
        try:
            os.remove(lock)
        except FileNotFoundError:
            pass


def destroy(directory):
    if os.path.exists(os.path.join(directory, "data", "postmaster.pid")):
        try:
            run([f"{BIN}/pg_ctl", "-D", os.path.join(directory, "data"), "-m", "immediate",
                 "-w", "stop"])
        except subprocess.CalledProcessError:
            pass
    shutil.rmtree(directory, ignore_errors=True)


def main(argv):
    # Each command with the fewest and the most arguments it takes.
    commands = {"start": (start, 0, 1), "createdb": (createdb, 2, 2), "stop": (stop, 1, 1),
                "restart": (pg_ctl_start, 1, 1), "kill": (kill, 1, 1),
                "destroy": (destroy, 1, 1)}
    command = commands.get(argv[1]) if len(argv) > 1 else None
    if not command or not command[1] <= len(argv) - 2 <= command[2]:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        command[0](*argv[2:])
    except subprocess.CalledProcessError as e:
        print(f"private_postgres: {' '.join(e.cmd)} failed:\n{e.stderr}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
