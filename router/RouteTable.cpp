#include "router/RouteTable.h"

#include <cctype>
#include <optional>
#include <QFile>
#include <QList>
#include <QtEndian>

namespace {

// Eight hex digits as the kernel prints an address: the host-order integer of
// its network-order bytes. Answers the value whose lowest byte is the first
// byte on the wire, on any byte order.
std::optional<quint32> ParseAddress(const QByteArray& field) {
    if (field.size() != 8)
        return std::nullopt;
    for (const char c : field) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return qToLittleEndian(field.toUInt(nullptr, 16));
}

} // namespace

namespace RouteTable {

QString DefaultGateway(const QString& routeFile) {
    QFile file(routeFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read to the end: a file of the proc file system reports no size.
    const QByteArray table = file.readAll();
    QString gateway;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const std::optional<quint32> destination = ParseAddress(fields[1]);
        const std::optional<quint32> nextHop = ParseAddress(fields[2]);
        if (destination == 0u && nextHop)
            gateway = LongToIP(*nextHop);
    }
    return gateway;
}

QString LongToIP(quint32 value) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 24) & 0xFF);
}

} // namespace RouteTable
