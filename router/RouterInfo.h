#pragma once

#include <QString>

// What router detection found, four texts in this order. All four are empty
// when the default gateway is "0.0.0.0".
struct RouterInfo {
    QString Model;     // "Unknown" when no line of router.conf matched
    QString IP;        // the default gateway as a dotted quad
    QString URL;       // the address that was fetched
    QString ConfigObj; // ProgID of the configuration plug-in, "null" for none

    bool operator==(const RouterInfo&) const = default;
};
