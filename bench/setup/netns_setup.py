#!/usr/bin/python3
"""The connection set-up on the namespace bridge: member harnesses in network
namespaces (tests/e2e), the time from m1's ConnectClient (its "connect"
command) until both m1 and m2 have stored the key (m1's attempt has ended,
m2 shows the chat), p50
and p99 over RUNS attempts, directly and by call-back (m2's port 1500
resets m1's connections, m3 relays). Between two attempts both log out
(which closes their connections and drops the keys) and log in again, m2
before m1 for the call-back, so that m3 again holds a connection from m2.
Not a test.

  netns_setup.py QVL_MEMBER_BINARY [RUNS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))

import test_members  # noqa: E402
import test_setup  # noqa: E402
from test_members import netns  # noqa: E402


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


def relogin(s, order):
    """Logs in again; a log-in that meets the members' periodic refresh
    (one exchange with the server at a time) is tried once more."""
    try:
        s.login(*order)
    except test_members.Failure:
        time.sleep(1)
        for m in order:
            m.command("logout")
        s.login(*order)


def measure(s, a, b, runs, order):
    times = []
    for _ in range(runs):
        since = {m.name: m.mark() for m in (a, b)}
        started = time.monotonic()
        a.send("connect %s" % b.nick)
        # a's attempt ends once it has stored the key and raised the
        # connection; b shows the chat once it has stored the key.
        agreed = test_members.until(
            lambda: a.found("attemptended", since[a.name], nick=b.nick) and
            b.found("chat", since[b.name], nick=a.nick), 15, 0.0005)
        if not agreed:
            raise test_members.Failure("no chat within 15 s; %s: %s / %s: %s" % (
                a.name, a.events[since[a.name]:][-12:], b.name, b.events[since[b.name]:][-6:]))
        times.append((time.monotonic() - started) * 1000)
        a.expect("done", 15, since[a.name], command="connect")
        s.equal_keys(a, b)
        for m in (a, b):
            m.must("logout")
        relogin(s, order)
    return times


def main(runs):
    results = {}
    for scenario, names in (("direct", ("m1", "m2")), ("callback", ("m1", "m2", "m3"))):
        work = tempfile.mkdtemp(prefix="qvl-bench-setup-")
        os.chmod(work, 0o755)
        run = netns("create", "-m", str(len(names)), "-o", str(os.getpid()))
        s = test_setup.SetupRun(run, work, list(names))
        try:
            s.start()
            members = [s.member(n) for n in names]
            m1, m2 = members[0], members[1]
            if scenario == "callback":
                test_setup.nft(run, "m2", """
table inet qvl {
    chain input {
        type filter hook input priority 0;
        ip saddr %s tcp dport 1500 reject with tcp reset
    }
}
""" % m1.address)
                s.login(m2, members[2], m1)
                order = (m2, m1)
            else:
                s.login(m1, m2)
                order = (m1, m2)
            results[scenario] = measure(s, m1, m2, runs, order)
        finally:
            s.stop()
            netns("remove", run, check=False)
            shutil.rmtree(work, ignore_errors=True)
    for scenario, times in results.items():
        print("%-8s p50 %6.1f ms  p99 %6.1f ms  (%d attempts)" % (
            scenario, percentile(times, 0.5), percentile(times, 0.99), len(times)))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    test_members.BINARY = os.path.abspath(sys.argv[1])
    if subprocess.run([test_members.NETNS, "check"]).returncode != 0:
        sys.exit("network namespaces cannot be made here")
    main(int(sys.argv[2]) if len(sys.argv) == 3 else 50)
