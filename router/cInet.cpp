#include "router/cInet.h"

#include "platform/ansi.h"
#include "platform/Pump.h"

#include <memory>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// A connection that is not made, or an answer that stops, ends the fetch after
// this long without progress (ms).
constexpr int kIdleTimeoutMs = 30000;
// A page that trickles in never keeps the caller longer than this (ms).
constexpr int kFetchLimitMs = 120000;
constexpr int kWaitStepMs = 5;

QUrl PageUrl(const QString& sURL) {
    const QUrl url(sURL.contains(QLatin1String("://")) ? sURL : "http://" + sURL);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return {};
    return url;
}

} // namespace

cInet::cInet(Pump& pump) : pump_(pump) {
    manager_.setProxy(QNetworkProxy::NoProxy);
}

QString cInet::OpenURL(const QString& sURL) {
    const QUrl url = PageUrl(sURL);
    if (url.isEmpty())
        return {};
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Router"));
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kIdleTimeoutMs);
    const std::unique_ptr<QNetworkReply> reply(manager_.get(request));
    QNetworkReply* pending = reply.get();
    pump_.WaitUntil([pending] { return pending->isFinished(); }, kFetchLimitMs, kWaitStepMs);
    if (!reply->isFinished())
        reply->abort();
    return ansi::FromBytes(reply->readAll());
}
