/*
 * Reads the gateway from the routing table, fetches the start page and lets router.conf name the
 * router.
 */
#include "router/cRouter.h"

#include "platform/UserPaths.h"
#include "router/cInet.h"
#include "router/RouterConf.h"
#include "router/RouteTable.h"

cRouter::cRouter(Pump& pump) : cRouter(cRouterContext{pump, {}, {}}) {}

cRouter::cRouter(cRouterContext context) : context_(std::move(context)) {
    if (context_.routeTable.isEmpty())
        context_.routeTable = RouteTable::kSystemTable;
    if (context_.routerConf.isEmpty())
        context_.routerConf = UserPaths::InstallDataFolder() + "router.conf";
}

// Defined here because destroying inet_ needs the complete cInet, which the header only declares.
cRouter::~cRouter() = default;

RouterInfo cRouter::DetectRouter(const std::optional<QString>& strRouterIP) {
    const QString gateway = GetGateway();
    RouterInfo info{QStringLiteral("Unknown"), gateway,
                    strRouterIP.value_or(QStringLiteral("http://") + gateway),
                    QStringLiteral("null")};
    if (gateway == QLatin1String("0.0.0.0"))
        return {};
    if (!inet_)
        inet_ = std::make_unique<cInet>(context_.pump);
    RouterConf::Match(context_.routerConf, inet_->OpenURL(info.URL), info);
    return info;
}

QString cRouter::GetGateway() const {
    return RouteTable::DefaultGateway(context_.routeTable);
}
