#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The community-server stand-in (standins/community-server: lighttpd and its
// CGI script) for one test: on the given address and a free port, with the
// given accounts, every file in a temporary folder. The destructor stops it;
// it also ends when the test process dies. Start() reports whether it runs,
// Error() why not.
class CommunityServer {
public:
    struct Account {
        QString nick;
        QString password;
    };
    struct Options {
        QString address = QStringLiteral("127.0.0.1");
        QList<Account> accounts;
        int refreshMinutes = 1;
        double expirySeconds = 150;
    };

    explicit CommunityServer(Options options);
    ~CommunityServer();
    CommunityServer(const CommunityServer&) = delete;
    CommunityServer& operator=(const CommunityServer&) = delete;

    bool Start();
    void Stop();
    const QString& Error() const { return error_; }

    // "address:port", the value for [Server] Host.
    QString HostPort() const;
    const QString& Address() const { return options_.address; }
    quint16 Port() const { return port_; }
    QString StateFolder() const { return dir_.path(); }

    // Replaces the control file whole (one fault a line, README.md of the
    // stand-in); the server never sees a half-written one.
    bool SetControl(const QString& lines);
    QString Control() const;
    // Moves the server's clock (session expiry) by seconds from the wall clock.
    bool SetClockOffset(double seconds);
    // Writes a file into the state folder, e.g. an answer body for "body".
    bool WriteStateFile(const QString& name, const QByteArray& bytes);

    // One JSON object a line per request: time, cmd, addr, nick, result.
    QStringList RequestLog() const;
    // The members online, one "nick<TAB>state<TAB>public<TAB>LAN" a line,
    // sorted by nick.
    QStringList Online() const;

private:
    bool AddAccounts();
    QString Script(const char* name) const;

    Options options_;
    QTemporaryDir dir_;
    QProcess server_;
    quint16 port_ = 0;
    QString error_;
};
