#pragma once

#include <optional>
#include <QString>
#include <QStringList>

// How one member harness is started: each option may also come from the
// environment (the option wins). See tests/e2e/README.md.
struct MemberOptions {
    static const char* const Usage;

    // --home DIR, QVL_MEMBER_HOME: HOME, and the XDG folders below it.
    QString home;
    // --address A, QVL_LOCAL_ADDRESS: the dotted IPv4 address the member
    // listens on and connects from.
    QString address;
    // --server HOST:PORT, QVL_MEMBER_SERVER: written as [Server] Host.
    QString server;
    // --nick NICK, QVL_MEMBER_NICK: the account the log-in box is answered with.
    QString nick;
    // QVL_MEMBER_PASSWORD or the first line of --password-file FILE; never an
    // argument, which any user of the machine can read.
    QString password;

    // args without the program's name. nullopt with error set on a bad
    // option or value.
    static std::optional<MemberOptions> Parse(const QStringList& args, QString& error);

    // Points HOME and the XDG folders below home (made with mode 0700), and
    // Qt at the offscreen platform unless one is named.
    void ApplyEnvironment() const;
};
