// Routing through other members: the route table, its offers and searches,
// and the routing step of the receive path.
//
// PLACEHOLDER: minimal definitions so the connection object builds and runs
// without routes; the routing implementation replaces this file.
#include "transport/clsWinSock.h"

#include "transport/clsWinSockHTTP.h"

void clsWinSock::AddRoute(const QString&, const QString&, int32_t, int32_t) {}

int32_t clsWinSock::FindGateway(const QString&) const {
    return NoSlot();
}

void clsWinSock::GatewayLost(int32_t) {}

void clsWinSock::RoutingStep(clsWinSockHTTP&, int32_t, QString&) {}

int32_t clsWinSock::GetRouteState(const QString&, const QString&) const {
    return 3;
}
