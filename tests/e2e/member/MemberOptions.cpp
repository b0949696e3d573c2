/*
 * Gathers a member's settings and prepares the process environment from them. Parse takes the
 * environment's values first and lets the command line override them; on failure it returns
 * nothing and puts the reason in error. ApplyEnvironment has to run after Parse, because it
 * removes the password variable Parse reads, and before the QApplication is made, because Qt picks
 * its platform plugin then.
 */
#include "tests/e2e/member/MemberOptions.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

const char* const MemberOptions::Usage =
    "usage: qvl-member [--home DIR] [--address A.B.C.D] [--server HOST:PORT] [--nick NICK]\n"
    "                  [--password-file FILE]\n"
    "Each option may come from the environment instead: QVL_MEMBER_HOME, QVL_LOCAL_ADDRESS,\n"
    "QVL_MEMBER_SERVER, QVL_MEMBER_NICK; the password from QVL_MEMBER_PASSWORD.\n"
    "Commands on standard input, events as JSON lines on standard output\n"
    "(tests/e2e/README.md, \"Member harness\").\n";

namespace {

bool DottedQuad(const QString& text) {
    const QHostAddress parsed(text);
    return parsed.protocol() == QAbstractSocket::IPv4Protocol && parsed.toString() == text;
}

bool ReadFirstLine(const QString& path, QString& line) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // readLine keeps the line end, so "abc\r\n" must be cut to "abc". Other blanks stay, as they
    // may belong to the password. An empty file gives an empty line and still counts as read.
    line = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return true;
}

} // namespace

std::optional<MemberOptions> MemberOptions::Parse(const QStringList& args, QString& error) {
    MemberOptions o;
    o.home = qEnvironmentVariable("QVL_MEMBER_HOME");
    o.address = qEnvironmentVariable("QVL_LOCAL_ADDRESS");
    o.server = qEnvironmentVariable("QVL_MEMBER_SERVER");
    o.nick = qEnvironmentVariable("QVL_MEMBER_NICK");
    o.password = qEnvironmentVariable("QVL_MEMBER_PASSWORD");
    // The pointers lead into o, so a matched option overwrites the environment's value directly.
    // The password file is handled apart, since its value is a path and not the setting itself.
    const std::pair<const char*, QString*> valued[] = {{"--home", &o.home},
                                                       {"--address", &o.address},
                                                       {"--server", &o.server},
                                                       {"--nick", &o.nick}};
    for (int i = 0; i < args.size(); ++i) {
        const QString& name = args[i];
        // Every option takes a value, so a last word standing alone is an error even before its
        // name is looked up.
        if (i + 1 >= args.size()) {
            error = "missing value of " + name;
            return std::nullopt;
        }
        const QString value = args[++i];
        if (name == u"--password-file") {
            if (!ReadFirstLine(value, o.password)) {
                error = "cannot read " + value;
                return std::nullopt;
            }
            continue;
        }
        const auto known = std::find_if(std::begin(valued), std::end(valued), [&](const auto& v) {
            return name == QLatin1String(v.first);
        });
        if (known == std::end(valued)) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        *known->second = value;
    }
    // Checked after the loop, so an address from the environment is held to the same rule. An
    // empty one is allowed.
    if (!o.address.isEmpty() && !DottedQuad(o.address)) {
        error = "--address needs a dotted IPv4 address, not " + o.address;
        return std::nullopt;
    }
    return o;
}

void MemberOptions::ApplyEnvironment() const {
    // A platform already chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The harness starts no program; the password need not stay visible.
    qunsetenv("QVL_MEMBER_PASSWORD");
    if (home.isEmpty())
        return;
    // Made absolute, so the variables stay right if the working directory changes.
    const QString root = QDir(home).absolutePath();
    const std::pair<const char*, const char*> folders[] = {{"HOME", ""},
                                                           {"XDG_CONFIG_HOME", "/.config"},
                                                           {"XDG_DATA_HOME", "/.local/share"},
                                                           {"XDG_STATE_HOME", "/.local/state"},
                                                           {"XDG_RUNTIME_DIR", "/.run"}};
    // With the home "/tmp/m1", XDG_CONFIG_HOME becomes "/tmp/m1/.config". The first entry adds
    // nothing, so the home folder itself is also created and limited to its owner.
    for (const auto& [variable, below] : folders) {
        const QString path = root + QLatin1String(below);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
}
