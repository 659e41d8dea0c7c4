#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""What scripts/leftovers --reap takes for a killed run's, and what not.

    reap_check.py SCRIPTS_LEFTOVERS

In a parent directory of its own: a run whose lock nothing holds (with a
process of its id still running, a dead X server's socket and lock file,
and a live server's) and runs that must stay: one whose lock is held, one
without a lock.
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def make_run(parent, name, run_id):
    d = os.path.join(parent, "kelvor-test-run." + name)
    os.mkdir(d)
    with open(os.path.join(d, ".run"), "w") as f:
        f.write(run_id + "\n")
    with open(os.path.join(d, "left-by-a-test"), "w") as f:
        f.write("x")
    return d


def main():
    leftovers = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="kelvor-reap-") as parent:
        tag = f"reap-check-{os.getpid()}"
        dead = make_run(parent, "dead", tag + "-dead")
        open(os.path.join(dead, ".lock"), "w").close()
        held = make_run(parent, "held", tag + "-held")
        open(os.path.join(held, ".lock"), "w").close()
        unlocked = make_run(parent, "nolock", tag + "-nolock")

        # A process of the dead run, still going.
        straggler = subprocess.Popen(["sleep", "1000"], env=dict(os.environ, KELVOR_TEST_RUN=tag + "-dead"))
        # A process of the live run holding its lock, as its shell would.
        holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time\n"
                                   "f = open(sys.argv[1])\nfcntl.flock(f, fcntl.LOCK_EX)\n"
                                   "print('locked', flush=True)\ntime.sleep(1000)", os.path.join(held, ".lock")],
                                  stdout=subprocess.PIPE, text=True)
        holder.stdout.readline()
        # A server of another run that took a display the dead run had named.
        live_sock = os.path.join(parent, "X-live")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(live_sock)
        server.listen(1)
        live_lock = os.path.join(parent, "X-live-lock")
        with open(live_lock, "w") as f:
            f.write(f"{os.getpid():10d}\n")
        # The dead run's own server, killed: its socket and lock are left.
        dead_sock = os.path.join(parent, "X-dead")
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(dead_sock)
        s.close()
        gone = subprocess.Popen(["true"])
        gone.wait()
        dead_lock = os.path.join(parent, "X-dead-lock")
        with open(dead_lock, "w") as f:
            f.write(f"{gone.pid:10d}\n")
        with open(os.path.join(dead, ".x-displays"), "w") as f:
            f.write(f"{dead_sock} {dead_lock}\n{live_sock} {live_lock}\n")

        try:
            r = subprocess.run([sys.executable, leftovers, "--reap", parent], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, timeout=60)
            for path, wanted, what in [
                (dead, False, "the killed run's directory"),
                (dead_sock, False, "the killed run's stale X socket"),
                (dead_lock, False, "the killed run's X lock file"),
                (held, True, "a live run's directory (its lock held)"),
                (unlocked, True, "a directory without a lock"),
                (live_sock, True, "a socket a server listens on"),
                (live_lock, True, "the lock file of a live server"),
            ]:
                if os.path.exists(path) != wanted:
                    failures.append(f"{what}: {'gone' if wanted else 'still there'} ({path})")
            try:
                straggler.wait(timeout=10)
            except subprocess.TimeoutExpired:
                failures.append("the killed run's process still runs")
            if holder.poll() is not None:
                failures.append("the live run's process was ended")
            if r.returncode != 0:
                failures.append(f"exit status {r.returncode}")
        finally:
            for p in (straggler, holder):
                if p.poll() is None:
                    p.send_signal(signal.SIGKILL)
                p.wait()
            server.close()
    if failures:
        print("scripts/leftovers --reap said:\n" + r.stdout)
        for f in failures:
            print("FAILED: " + f)
        return 1
    print("reap check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
