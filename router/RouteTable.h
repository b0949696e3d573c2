#pragma once

#include <QString>
#include <QtGlobal>

// The IPv4 routing table as the kernel lists it in /proc/net/route: one
// route a line, whitespace-separated, the destination in the second field and
// the next hop in the third, each eight hex digits. The plug-ins use the same
// reading.
namespace RouteTable {

inline constexpr const char* kSystemTable = "/proc/net/route";

// The next hop of the last default route (destination 0) in table order, as a
// dotted quad; "" when the file cannot be read or lists no default route.
// Lines that are not routes (the heading, malformed lines) are skipped.
QString DefaultGateway(const QString& routeFile);

// An address as the table holds it, its bytes in network order from the
// lowest: the four bytes from the lowest up, in decimal, joined by ".".
QString LongToIP(quint32 value);

} // namespace RouteTable
