#pragma once

#include "router/RouterInfo.h"

#include <memory>
#include <optional>
#include <QString>

class Pump;
class cInet;

// What a cRouter reads: the routing table, router.conf ("" for the one in
// the install data), and the pump its page fetch waits through.
struct cRouterContext {
    Pump& pump;
    QString routeTable;
    QString routerConf;
};

// Router detection: which home router is the default gateway, and which
// plug-in configures it. The program makes one for each use.
class cRouter {
public:
    static constexpr const char* ClassId = "{35433289-107D-4813-9DBC-998EEE132D0A}";
    static constexpr const char* ProgID = "Router.cRouter";
    static constexpr const char* InterfaceId = "{38D1CAC1-19A0-41D4-9C83-116AFFBAA16B}";
    static constexpr const char* RouterInfoId = "{3B704DA4-6C87-4622-BC60-3406EB5E171B}";

    explicit cRouter(Pump& pump);
    explicit cRouter(cRouterContext context);
    ~cRouter();

    // Fetches strRouterIP, or "http://" + the gateway, and names the router
    // after the last line of router.conf whose text the page holds. Blocks
    // the caller (through the pump) for the fetch. A missing router.conf is
    // no error: the router is then "Unknown".
    RouterInfo DetectRouter(const std::optional<QString>& strRouterIP = std::nullopt);

    // The default gateway, "" when the routing table cannot be read or holds
    // no default route.
    QString GetGateway() const;

private:
    cRouterContext context_;
    std::unique_ptr<cInet> inet_; // made at the first fetch
};
