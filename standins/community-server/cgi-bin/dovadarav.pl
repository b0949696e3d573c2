#!/usr/bin/python3
# The community server's script, behind lighttpd's mod_cgi (which runs it by
# this line whatever its name). Answers cmd=login, cmd=refresh and
# cmd=logout with command lines in Windows-1252; README.md gives the lines,
# the error codes and the control file.
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree

import fcntl
import json
import os
import secrets
import time
import traceback
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), ".."))
import community as cs

STATES = range(1, 8)  # the online states a member can report

ERR_LOGIN = 1  # unknown nick or wrong password (the answer does not tell which)
ERR_SESSION = 2  # unknown or expired session
ERR_REQUEST = 3  # a missing or malformed value, an unknown command
ERR_SERVER = 4  # the server failed (database)
ERR_VERSION = 5  # a version the server does not take

MESSAGES = {
    ERR_LOGIN: "Benutzername oder Passwort ist falsch.",
    ERR_SESSION: "Die Sitzung ist unbekannt oder abgelaufen. Bitte melden Sie sich neu an.",
    ERR_SERVER: "Interner Fehler des Servers. Bitte versuchen Sie es später noch einmal.",
    ERR_VERSION: "Diese Programmversion wird vom Server nicht unterstützt.",
}


class Refused(Exception):
    def __init__(self, code, message=None):
        super().__init__(code)
        self.code = code
        self.message = message or MESSAGES[code]


def parse_query(query):
    """name -> value decoded from percent-encoded Windows-1252 (query is the
    raw bytes); the first of two equal names counts. "+" stays "+": the
    program writes a blank as %20."""
    values = {}
    for part in query.split(b"&"):
        name, _, value = part.partition(b"=")
        value = cs.ansi_decode(urllib.parse.unquote_to_bytes(value))
        values.setdefault(cs.ansi_decode(name), value)
    return values


def required(q, name):
    value = q.get(name, "")
    if value == "":
        raise Refused(ERR_REQUEST, "Der Wert '%s' fehlt in der Anfrage." % name)
    return value


def online_state(q):
    text = required(q, "state")
    if not (text.isascii() and text.isdigit() and int(text) in STATES):
        raise Refused(ERR_REQUEST, "Ungültiger Onlinestatus.")
    return int(text)


def others(conn, key):
    """USER lines of the online members but the requester: the program never
    lists its own nick, and at log-in it reads the answer before it knows
    its nick."""
    rows = conn.execute(
        "SELECT lan_ip, state, remote_ip, nick FROM sessions WHERE key != ? ORDER BY key", (key,)
    )
    return [cs.command_line("USER", *row) for row in rows]


def answer(addr, settings, session, conn, key):
    return [
        cs.command_line("OK", addr),
        cs.command_line("PARAM", "sessid", session),
        cs.command_line("PARAM", "refresh", settings.refresh_minutes),
    ] + others(conn, key)


class Request:
    def __init__(self, settings, q, addr, hold):
        self.settings, self.q, self.addr = settings, q, addr
        self.hold = hold  # seconds to wait inside the transaction
        self.nick = q.get("user", "")  # for the log

    def login(self, conn):
        nick = required(self.q, "user")
        password = required(self.q, "pw")
        lan_ip = required(self.q, "lanip")
        if not cs.is_dotted_quad(lan_ip):
            raise Refused(ERR_REQUEST, "Ungültige LAN-Adresse.")
        state = online_state(self.q)
        self.nick = nick
        nick = cs.check_login(self.settings.accounts, nick, password)
        if nick is None:
            raise Refused(ERR_LOGIN)
        self.nick, key, now = nick, cs.nick_key(nick), cs.now(self.settings.state)
        session = secrets.token_hex(16)
        with transaction(conn):
            cs.drop_expired(conn, self.settings.expiry_seconds, now)
            # A second log-in of a nick replaces its session.
            conn.execute("DELETE FROM sessions WHERE key = ?", (key,))
            time.sleep(self.hold)
            conn.execute(
                "INSERT INTO members (key, nick, logins, last_login) VALUES (?, ?, 1, ?) "
                "ON CONFLICT(key) DO UPDATE SET nick = excluded.nick, logins = logins + 1, "
                "last_login = excluded.last_login",
                (key, nick, now),
            )
            conn.execute(
                "INSERT INTO sessions (id, key, nick, state, remote_ip, lan_ip, version, "
                "login_at, seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (session, key, nick, state, self.addr, lan_ip, self.q["v"], now, now),
            )
            return answer(self.addr, self.settings, session, conn, key)

    def refresh(self, conn):
        session = required(self.q, "sessid")
        state = online_state(self.q)
        with transaction(conn):
            key = self.session_key(conn, session)
            time.sleep(self.hold)
            conn.execute(
                "UPDATE sessions SET state = ?, remote_ip = ?, seen_at = ?, "
                "refreshes = refreshes + 1 WHERE id = ?",
                (state, self.addr, cs.now(self.settings.state), session),
            )
            return answer(self.addr, self.settings, session, conn, key)

    def logout(self, conn):
        session = required(self.q, "sessid")
        with transaction(conn):
            key = self.session_key(conn, session)
            conn.execute("DELETE FROM sessions WHERE id = ?", (session,))
            conn.execute(
                "UPDATE members SET last_logout = ? WHERE key = ?",
                (cs.now(self.settings.state), key),
            )
        return [cs.command_line("OK", self.addr)]

    def session_key(self, conn, session):
        cs.drop_expired(conn, self.settings.expiry_seconds, cs.now(self.settings.state))
        row = conn.execute("SELECT key, nick FROM sessions WHERE id = ?", (session,)).fetchone()
        if row is None:
            raise Refused(ERR_SESSION)
        self.nick = row[1]
        return row[0]


class transaction:
    """BEGIN IMMEDIATE takes the write lock before the first read."""

    def __init__(self, conn):
        self.conn = conn

    def __enter__(self):
        self.conn.execute("BEGIN IMMEDIATE")

    def __exit__(self, kind, *_):
        self.conn.execute("COMMIT" if kind is None else "ROLLBACK")


def err_line(cmd, code, message, version, settings):
    """The program reads the second parameter as the code, the third as the
    message and the fifth as the version expected."""
    return cs.command_line("ERR", cmd, code, message, version, settings.versions[0])


def handle(settings, q, addr, hold):
    """The answer lines and the outcome for the log."""
    cmd, version = q.get("cmd", ""), q.get("v", "")
    request = Request(settings, q, addr, hold)
    try:
        if cmd not in ("login", "refresh", "logout"):
            raise Refused(ERR_REQUEST, "Unbekannter Befehl.")
        if version not in settings.versions:
            raise Refused(ERR_VERSION)
        conn = cs.open_db(settings.state)
        try:
            lines = getattr(request, cmd)(conn)
        finally:
            conn.close()
        return lines, request.nick, "OK"
    except Refused as e:
        line = err_line(cmd, e.code, e.message, version, settings)
        return [line], request.nick, "ERR %d" % e.code
    except Exception as e:  # the database failed; never a value in the log
        log_exception(e)
        line = err_line(cmd, ERR_SERVER, MESSAGES[ERR_SERVER], version, settings)
        return [line], request.nick, "ERR %d" % ERR_SERVER


def log_exception(e):
    """The kind and the places of a failure, not its message: a message can
    hold a value of the request."""
    frames = traceback.extract_tb(e.__traceback__)
    where = ", ".join("%s:%d" % (os.path.basename(f.filename), f.lineno) for f in frames)
    sys.stderr.write("dovadarav.pl: %s at %s\n" % (type(e).__name__, where))


# --- the control file ------------------------------------------------------


def take_faults(state, cmd):
    """The faults of the control file that apply to this command; the "once"
    lines among them are removed. Faults: (name, argument) in file order."""
    path = os.path.join(state, "control")
    try:
        f = open(path, "r+", encoding="utf-8")
    except FileNotFoundError:
        return []
    with f:
        fcntl.flock(f, fcntl.LOCK_EX)
        lines = f.read().splitlines()
        kept, faults = [], []
        for number, line in enumerate(lines, 1):
            fault = parse_control_line(line, number)
            if fault is None or fault[1] not in ("any", cmd):
                kept.append(line)
                continue
            faults.append(fault[2:])
            if fault[0] == "always":
                kept.append(line)
        if len(kept) != len(lines):
            f.seek(0)
            f.truncate()
            f.write("".join(l + "\n" for l in kept))
    return faults


FAULTS = {
    "status": int,
    "delay": float,
    "hold": float,
    "cut": int,
    "err": str,
    "append": str,
    "body": str,
}


def parse_control_line(line, number):
    """(scope, command, fault, argument), or None for a blank, a comment or a
    line that does not read."""
    if not line.strip() or line.lstrip().startswith("#"):
        return None
    try:
        scope, command, fault, text = line.split(None, 3)
        if scope not in ("once", "always") or command not in ("any", "login", "refresh", "logout"):
            raise ValueError
        return scope, command, fault, FAULTS[fault](text)
    except (KeyError, ValueError):
        sys.stderr.write("dovadarav.pl: control line %d ignored\n" % number)
        return None


def total_seconds(faults, kind):
    """The seconds of the faults of one kind together, at most an hour."""
    return min(sum(max(value, 0) for name, value in faults if name == kind), 3600)


# --- the answer ----------------------------------------------------------


def write_answer(status, body, cut=None):
    """The whole length is announced, so a cut answer is one that closes
    before its end."""
    out = sys.stdout.buffer
    head = "Status: %s\r\nContent-Type: text/plain; charset=windows-1252\r\n" % status
    head += "Content-Length: %d\r\nCache-Control: no-cache\r\n\r\n" % len(body)
    out.write(head.encode("ascii"))
    out.write(body if cut is None else body[: max(cut, 0)])
    out.flush()


def log_request(state, entry):
    """One JSON object a line; never a password or a session id."""
    line = json.dumps(entry, ensure_ascii=False) + "\n"
    path = os.path.join(state, "requests.log")
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
    try:
        os.write(fd, line.encode("utf-8"))
    finally:
        os.close(fd)


def main():
    state = os.environ["QVL_COMMUNITY_STATE"]
    settings = cs.Settings(state)
    addr = os.environ.get("REMOTE_ADDR", "")
    if addr.startswith("::ffff:"):
        addr = addr[len("::ffff:"):]
    q = parse_query(os.environb.get(b"QUERY_STRING", b""))
    cmd = q.get("cmd", "")
    faults = take_faults(state, cmd)
    entry = {"time": time.time(), "cmd": cmd, "addr": addr}
    if faults:
        entry["faults"] = [" ".join(str(v) for v in f) for f in faults]

    time.sleep(total_seconds(faults, "delay"))
    replaced = [f for f in faults if f[0] in ("status", "err", "body")]
    if replaced:
        name, value = replaced[-1]
        entry["result"] = "fault " + name
        log_request(state, entry)
        if name == "status":
            write_answer(str(value), b"")
        elif name == "err":
            write_answer("200 OK", cs.ansi_encode(value) + b"\r\n")
        else:
            with open(os.path.join(state, value), "rb") as f:
                write_answer("200 OK", f.read())
        return

    lines, nick, result = handle(settings, q, addr, total_seconds(faults, "hold"))
    lines += [value for name, value in faults if name == "append"]
    entry.update(nick=nick, result=result)
    log_request(state, entry)
    cut = [value for name, value in faults if name == "cut"]
    body = cs.ansi_encode("".join(line + "\r\n" for line in lines))
    write_answer("200 OK", body, cut[-1] if cut else None)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:
        log_exception(e)
        write_answer("500", b"")
