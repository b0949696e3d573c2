#pragma once

#include <QString>
#include <QStringList>

// What the connection object asks of the member list before it opens a
// connection that a peer asked for (a call-back, a relay, a reverse file
// connection): the addresses the list holds for a nick. Without a directory,
// or for a nick it does not list, nothing is listed and the connection is
// refused.
class IPeerDirectory {
public:
    // Dotted addresses (public and LAN) listed for the nick, compared
    // without regard to case; empty when the nick is not listed.
    virtual QStringList AddressesListedFor(const QString& nick) const = 0;

protected:
    ~IPeerDirectory() = default;
};
