#!/usr/bin/python3
"""The chat round trip on the namespace bridge: two member harnesses in
network namespaces (tests/e2e), a private chat from m1 to m2, and RUNS
messages one after the other. For each message:

  shown   from writing m1's "say" (the text typed, Send clicked) until m2's
          "line" event is read;
  msgok   from the same moment until m1's "msgok" from m2 is read: Send,
          shown at the peer, MSGOK back.

Both are measured here, on this side of the harnesses' pipes (each event
is read as soon as it is written, well under a millisecond).

p50 and p99 of each; the goals are p50 <= 25 ms and p99 <= 60 ms for the
round trip. Not a test.

  netns_chat.py QVL_MEMBER_BINARY [RUNS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))

import test_chat  # noqa: E402
import test_members  # noqa: E402
from test_members import netns  # noqa: E402

GOALS = {"p50": 25.0, "p99": 60.0}


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


def measure(m1, m2, chat, runs):
    shown, round_trip = [], []
    for i in range(runs):
        text = "Nachricht %d" % i
        since = {m.name: m.mark() for m in (m1, m2)}
        started = time.monotonic()
        m1.send("say %s %s" % (chat, text))
        test_chat.expect_line(m2, 10, since["m2"], "m1", text)
        shown.append((time.monotonic() - started) * 1000)
        m1.expect("msgok", 10, since["m1"], chatid=chat, nick="m2", value=True)
        round_trip.append((time.monotonic() - started) * 1000)
        if not m1.expect("done", 10, since["m1"], command="say")["ok"]:
            raise test_members.Failure("m1 could not send: %s" % m1.found("error", since["m1"]))
        # The own line follows the acknowledgement; the next text waits for
        # it, as the user's next Send does.
        test_chat.expect_line(m1, 10, since["m1"], "m1", text)
    return shown, round_trip


def main(runs):
    work = tempfile.mkdtemp(prefix="qvl-bench-chat-")
    os.chmod(work, 0o755)
    run = netns("create", "-m", "2", "-o", str(os.getpid()))
    s = test_chat.ChatRun(run, work, ["m1", "m2"])
    try:
        s.start()
        m1, m2 = s.member("m1"), s.member("m2")
        s.login(m1, m2)
        chat = test_chat.open_chat(m1, m2)
        shown, round_trip = measure(m1, m2, chat, runs)
    finally:
        s.stop()
        netns("remove", run, check=False)
        shutil.rmtree(work, ignore_errors=True)
    for name, times in (("shown at the peer", shown), ("MSGOK back", round_trip)):
        print("%-18s p50 %6.1f ms  p99 %6.1f ms  (%d messages)" % (
            name, percentile(times, 0.5), percentile(times, 0.99), len(times)))
    met = all(percentile(round_trip, {"p50": 0.5, "p99": 0.99}[k]) <= v for k, v in GOALS.items())
    print("round trip goals (p50 <= %.0f ms, p99 <= %.0f ms): %s" % (
        GOALS["p50"], GOALS["p99"], "met" if met else "NOT met"))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    test_members.BINARY = os.path.abspath(sys.argv[1])
    if subprocess.run([test_members.NETNS, "check"]).returncode != 0:
        sys.exit("network namespaces cannot be made here")
    main(int(sys.argv[2]) if len(sys.argv) == 3 else 500)
