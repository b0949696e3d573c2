"""What the community-server stand-in's CGI script and tools share: the
Windows-1252 codec of the wire, the answer lines, the account file, the
settings and the database of a state folder."""

import configparser
import fcntl
import hashlib
import hmac
import ipaddress
import os
import secrets
import sqlite3
import tempfile
import time

# --- Windows-1252, one character to one byte ------------------------------
# The five bytes the code page leaves undefined map to the C1 control
# characters of the same value, so every byte round-trips, as in the program.


def _byte_to_char(b):
    try:
        return bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(b)


_DECODE = [_byte_to_char(b) for b in range(256)]
_ENCODE = {c: b for b, c in enumerate(_DECODE)}


def ansi_decode(data):
    return "".join(_DECODE[b] for b in data)


def ansi_encode(text):
    """A character outside the code page becomes "?"."""
    return bytes(_ENCODE.get(c, 0x3F) for c in text)


def ansi_encodable(text):
    return all(c in _ENCODE for c in text)


# --- answer lines -------------------------------------------------------


def escape_parameter(text):
    """The program's parameter escape; an empty value travels as "\\0"
    because an empty token ends the line for the reader."""
    if text == "":
        text = "\\0"
    return (
        text.replace("\\", "\\\\").replace("\r", "\\n").replace("|", "\\|").replace("\0", "\\0")
    )


def command_line(keyword, *parameters):
    return keyword + "".join("|" + escape_parameter(str(p)) for p in parameters)


# --- nicks and addresses -------------------------------------------------

MAX_NICK = 64


def nick_problem(nick):
    """Why the program would refuse this nick, or None."""
    if nick == "" or nick == "\\0":
        return "empty"
    if len(nick) > MAX_NICK:
        return "longer than %d characters" % MAX_NICK
    if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in nick):
        return "holds a control character"
    if "," in nick:
        return 'holds ","'
    if not ansi_encodable(nick):
        return "holds a character outside Windows-1252"
    return None


def nick_key(nick):
    """Members compare nicks without regard to case."""
    return nick.lower()


def is_dotted_quad(text):
    try:
        return str(ipaddress.IPv4Address(text)) == text
    except ValueError:
        return False


# --- accounts -------------------------------------------------------------
# One account a line: the nick, a TAB, then
# "pbkdf2_sha256$<iterations>$<salt hex>$<hash hex>". The password enters the
# hash as its Windows-1252 bytes, the bytes the program sends.

SCHEME = "pbkdf2_sha256"
DEFAULT_ITERATIONS = 200000


def hash_password(password, iterations=DEFAULT_ITERATIONS, salt=None):
    salt = salt if salt is not None else secrets.token_bytes(16)
    digest = hashlib.pbkdf2_hmac("sha256", ansi_encode(password), salt, iterations)
    return "%s$%d$%s$%s" % (SCHEME, iterations, salt.hex(), digest.hex())


def password_matches(record, password):
    try:
        scheme, iterations, salt, digest = record.split("$")
        if scheme != SCHEME:
            return False
        again = hashlib.pbkdf2_hmac(
            "sha256", ansi_encode(password), bytes.fromhex(salt), int(iterations)
        )
    except ValueError:
        return False
    return hmac.compare_digest(again.hex(), digest)


# Checked against an unknown nick, so that its answer takes as long as a
# wrong password's.
_UNKNOWN = hash_password("", salt=b"\0" * 16)


def read_accounts(path):
    """nick key -> (nick as written, hash record)."""
    accounts = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line.startswith("#") or "\t" not in line:
                    continue
                nick, record = line.split("\t", 1)
                accounts[nick_key(nick)] = (nick, record)
    except FileNotFoundError:
        pass
    return accounts


def check_login(accounts_path, nick, password):
    """The account's nick as written when the password matches, else None."""
    nick_written, record = read_accounts(accounts_path).get(nick_key(nick), (None, _UNKNOWN))
    if password_matches(record, password) and nick_written is not None:
        return nick_written
    return None


def add_accounts(path, pairs, iterations=DEFAULT_ITERATIONS, replace=True):
    """Adds or (with replace) changes the accounts of (nick, password) pairs;
    the file is rewritten whole under a lock, mode 0600. Returns the nicks
    written."""
    for nick, _ in pairs:
        problem = nick_problem(nick)
        if problem:
            raise ValueError("nick %r: %s" % (nick, problem))
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        accounts = read_accounts(path)
        written = []
        for nick, password in pairs:
            if nick_key(nick) in accounts and not replace:
                continue
            accounts[nick_key(nick)] = (nick, hash_password(password, iterations))
            written.append(nick)
        fd, tmp = tempfile.mkstemp(dir=folder, prefix=".accounts.")
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write("# nick<TAB>pbkdf2_sha256$iterations$salt$hash (see README.md)\n")
            for nick, record in sorted(accounts.values(), key=lambda a: nick_key(a[0])):
                out.write("%s\t%s\n" % (nick, record))
        os.chmod(tmp, 0o600)
        os.replace(tmp, path)
    return written


# --- settings of a state folder -----------------------------------------

def default_state():
    base = os.environ.get("XDG_STATE_HOME") or os.path.expanduser("~/.local/state")
    return os.path.join(base, "Quorvel", "community-server")


CONF = "server.conf"
DEFAULTS = {
    "refresh_minutes": "1",
    "expiry_seconds": "150",
    "versions": "0.9.0",
    "accounts": "accounts",
}


class Settings:
    def __init__(self, state):
        parser = configparser.ConfigParser()
        parser.read_dict({"server": DEFAULTS})
        parser.read(os.path.join(state, CONF), encoding="utf-8")
        s = parser["server"]
        self.state = state
        self.refresh_minutes = s.getint("refresh_minutes")
        self.expiry_seconds = s.getfloat("expiry_seconds")
        self.versions = s["versions"].split()
        self.accounts = os.path.join(state, s["accounts"])

    @staticmethod
    def write(state, values):
        parser = configparser.ConfigParser()
        parser["server"] = dict(DEFAULTS, **values)
        with open(os.path.join(state, CONF), "w", encoding="utf-8") as f:
            parser.write(f)


# --- database ---------------------------------------------------------------

DB = "community.sqlite"
SCHEMA = """
CREATE TABLE IF NOT EXISTS members (
    key TEXT PRIMARY KEY,           -- nick_key(nick)
    nick TEXT NOT NULL,
    logins INTEGER NOT NULL DEFAULT 0,
    last_login REAL,                -- seconds since the epoch
    last_logout REAL
);
CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    key TEXT NOT NULL UNIQUE REFERENCES members(key),
    nick TEXT NOT NULL,
    state INTEGER NOT NULL,
    remote_ip TEXT NOT NULL,
    lan_ip TEXT NOT NULL,
    version TEXT NOT NULL,
    login_at REAL NOT NULL,
    seen_at REAL NOT NULL,          -- the last login or refresh
    refreshes INTEGER NOT NULL DEFAULT 0
);
"""


def open_db(state, create=False):
    """Autocommit connection: callers open their own BEGIN IMMEDIATE, so two
    requests never read the same rows and then both write."""
    conn = sqlite3.connect(os.path.join(state, DB), timeout=15, isolation_level=None)
    conn.execute("PRAGMA busy_timeout = 15000")
    if create:
        conn.execute("PRAGMA journal_mode = WAL")
        conn.executescript(SCHEMA)
    return conn


def now(state):
    """The server's clock: the wall clock plus the seconds in the file
    "clock" of the state folder, which tests move."""
    try:
        with open(os.path.join(state, "clock")) as f:
            offset = float(f.read().strip() or 0)
    except (OSError, ValueError):
        offset = 0.0
    return time.time() + offset


def drop_expired(conn, expiry_seconds, now):
    conn.execute("DELETE FROM sessions WHERE seen_at < ?", (now - expiry_seconds,))


def online_members(conn):
    return conn.execute(
        "SELECT nick, state, remote_ip, lan_ip, seen_at FROM sessions ORDER BY key"
    ).fetchall()
