/*
 * Runs a real server process for a test and talks to it through files in a temporary folder.
 * Start() first has a tool write the accounts, then launches the start script and learns the port
 * from the first line it prints. SetControl(), SetClockOffset() and WriteStateFile() put files
 * into that folder, RequestLog() reads one back, and Online() asks another tool. Stop() ends the
 * process and may be called when nothing runs.
 */
#include "tests/support/CommunityServer.h"

#include <csignal>
#include <optional>
#include <QDeadlineTimer>
#include <QFile>
#include <QSaveFile>
#include <sys/prctl.h>

namespace {

constexpr int StartMs = 20000; // the start script itself waits up to 10 s
constexpr int ToolMs = 10000;
constexpr int StopMs = 8000;
// Few rounds of the password hash: the tests log in often.
constexpr int TestHashIterations = 1000;

QStringList Lines(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
}

// Runs a tool of the stand-in to its end; its standard output, or an empty
// optional when it failed.
std::optional<QByteArray> RunTool(const QString& program, const QStringList& args,
                                  const QByteArray& input, QString& error) {
    // Each wait has its own ToolMs limit, so a hanging tool can hold the test for longer than
    // ToolMs in total.
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(ToolMs)) {
        error = program + ": " + p.errorString();
        return {};
    }
    p.write(input);
    // Gives the tool its end of input once the written bytes are out; a tool reading to the end
    // would otherwise wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(ToolMs)) {
        p.kill();
        p.waitForFinished(ToolMs);
        error = program + ": no end within " + QString::number(ToolMs) + " ms";
        return {};
    }
    // The exit code means nothing after a crash, so the exit status is tested first. Success
    // without output still returns a filled optional, which AddAccounts() relies on.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = program + ": " + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput();
}

} // namespace

CommunityServer::CommunityServer(Options options) : options_(std::move(options)) {}

CommunityServer::~CommunityServer() {
    Stop();
}

QString CommunityServer::Script(const char* name) const {
    return QStringLiteral(QVL_SOURCE_DIR "/standins/community-server/") + QLatin1String(name);
}

bool CommunityServer::AddAccounts() {
    if (options_.accounts.isEmpty())
        return true;
    QByteArray input;
    // One line per account, nick and password parted by a tab. Nothing is escaped, so a newline
    // inside a field would start another line.
    for (const Account& a : options_.accounts)
        input += (a.nick + u'\t' + a.password + u'\n').toUtf8();
    const QStringList args = {dir_.filePath("accounts"), "--batch", "--iterations",
                              QString::number(TestHashIterations)};
    return RunTool(Script("add-account"), args, input, error_).has_value();
}

bool CommunityServer::Start() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder: " + dir_.errorString();
        return false;
    }
    if (!AddAccounts())
        return false;
    server_.setProgram(Script("start"));
    server_.setArguments({"--foreground", "--bind", options_.address, "--port", "0", "--state",
                          dir_.path(), "--refresh-minutes",
                          QString::number(options_.refreshMinutes), "--expiry-seconds",
                          QString::number(options_.expirySeconds)});
    // The server ends with the test process, also when that one is killed.
    server_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server_.start(QIODevice::ReadOnly);
    const QDeadlineTimer deadline(StartMs);
    // Output can arrive in pieces, so the loop goes on until a whole line is there, the process
    // has ended or the time is up.
    while (!server_.canReadLine() && server_.state() != QProcess::NotRunning &&
           !deadline.hasExpired())
        server_.waitForReadyRead(int(deadline.remainingTime()));
    const QString line = QString::fromUtf8(server_.readLine()).trimmed();
    const qsizetype colon = line.lastIndexOf(u':');
    port_ = colon > 0 ? line.mid(colon + 1).toUShort() : 0;
    if (port_ != 0)
        return true;
    error_ = "the stand-in did not start: " + QString::fromUtf8(server_.readAllStandardError());
    Stop();
    return false;
}

void CommunityServer::Stop() {
    if (server_.state() == QProcess::NotRunning)
        return;
    // The start script passes SIGTERM on to lighttpd and waits for it.
    server_.terminate();
    if (!server_.waitForFinished(StopMs)) {
        server_.kill();
        server_.waitForFinished(StopMs);
    }
}

QString CommunityServer::HostPort() const {
    return options_.address + u':' + QString::number(port_);
}

bool CommunityServer::WriteStateFile(const QString& name, const QByteArray& bytes) {
    QSaveFile f(dir_.filePath(name));
    // Without commit() the old file stays as it was, so a short write changes nothing.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

bool CommunityServer::SetControl(const QString& lines) {
    return WriteStateFile("control", lines.toUtf8());
}

QString CommunityServer::Control() const {
    QFile f(dir_.filePath("control"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool CommunityServer::SetClockOffset(double seconds) {
    return WriteStateFile("clock", QByteArray::number(seconds, 'f', 3));
}

QStringList CommunityServer::RequestLog() const {
    QFile f(dir_.filePath("requests.log"));
    return f.open(QIODevice::ReadOnly) ? Lines(f.readAll()) : QStringList();
}

QStringList CommunityServer::Online() const {
    QString error;
    const auto out = RunTool(Script("online"), {"--state", dir_.path()}, {}, error);
    // The failure comes back as the only entry, so a comparison with expected members fails and
    // shows the reason.
    if (!out)
        return {"error: " + error};
    QStringList members;
    for (const QString& line : Lines(*out))
        members << line.section(u'\t', 0, 3); // without the age
    return members;
}
