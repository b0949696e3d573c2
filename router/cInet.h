#pragma once

#include <QNetworkAccessManager>
#include <QString>

class Pump;

// The library's HTTP client: fetches one page at a time, directly (never
// through a proxy), past any cache, and keeps its connections for the next
// fetch.
class cInet {
public:
    explicit cInet(Pump& pump);

    // The whole body of the answer at sURL ("http://" is put in front when it
    // names no scheme), decoded from ANSI, whatever the status code; "" when
    // nothing could be fetched. Only http and https are fetched. Waits through
    // the pump until the answer is complete or the time-outs end it.
    QString OpenURL(const QString& sURL);

private:
    Pump& pump_;
    QNetworkAccessManager manager_;
};
