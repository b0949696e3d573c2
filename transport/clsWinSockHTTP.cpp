#include "transport/clsWinSockHTTP.h"

#include "platform/Clock.h"
#include "platform/vb.h"

#include <cmath>
#include <limits>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kMarker = QStringLiteral("DataQVLM: \r\n");

bool HasLineBreakOrNul(const QString& value) {
    return value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0));
}

// A header value as it may stand on the wire.
QString Safe(const QString& value) {
    return HasLineBreakOrNul(value) ? QString() : value;
}

bool IsDottedQuad(const QString& value) {
    const QStringList parts = value.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

// The leading number of a value, rounded half to even; NaN outside 32 bits.
double Number(const QString& value) {
    const double v = vb::RoundHalfEven(vb::Val(value));
    if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

int32_t Int32(const QString& value) {
    const double v = Number(value);
    return std::isnan(v) ? 0 : int32_t(v);
}

// "Name: " anywhere in the region, ignoring case, up to the next CR LF.
QString HeaderValue(const QString& region, const QString& name) {
    const QString key = name + QStringLiteral(": ");
    const qsizetype at = region.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    const qsizetype end = region.indexOf(kCrLf, start);
    if (end < 0)
        return {};
    return Safe(region.mid(start, end - start));
}

// The part of a text in which header values are looked up: before the marker.
QString BeforeMarker(const QString& text) {
    const qsizetype m = text.indexOf(kMarker, 0, Qt::CaseInsensitive);
    return m < 0 ? text : text.left(m);
}

} // namespace

clsWinSockHTTP::clsWinSockHTTP(const Clock& clock, QString localNick, QString localRemoteIP,
                               int32_t peerPort)
    : User(std::move(localNick)), clock_(clock), peerPort_(peerPort),
      sourceIP_(std::move(localRemoteIP)) {}

QString clsWinSockHTTP::TimeStamp(const QDateTime& local) {
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    const double stamp = double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
    return QString::number(stamp, 'g', 15).replace(u'.', u',');
}

QString clsWinSockHTTP::GetHTTP_Packet() {
    auto line = [](QString& out, const QString& name, const QString& value) {
        out += name + value + kCrLf;
    };

    QString body;
    line(body, QStringLiteral("Username: "), Safe(User));
    line(body, QStringLiteral("ProtokollVersion: "), QString::number(ClientProtokollVersion));
    line(body, QStringLiteral("SocketCommand: "), Safe(SocketCommand));
    if (SocketConnectionQuality != 0)
        line(body, QStringLiteral("ConnectionQuality: "), QString::number(SocketConnectionQuality));
    const std::pair<const char*, const QString*> optional[] = {
        {"SocketCommandRouting: ", &SocketCommandRouting},
        {"SocketForwardTo: ", &SocketForwardTo},
        {"SocketForwardToUser: ", &SocketForwardToUser},
        {"FileName: ", &FileName},
    };
    for (const auto& [name, value] : optional)
        if (!Safe(*value).isEmpty())
            line(body, QString::fromLatin1(name), *value);
    if (OverProxy)
        line(body, QStringLiteral("MyIP: "), Safe(sourceIP_));
    if (FileLength != 0)
        line(body, QStringLiteral("FileLength: "), QString::number(FileLength));

    qint64 announced = 0;
    if (!RequestMessage.isEmpty()) {
        body += kMarker + RequestMessage;
    } else if (Set_Content_Length != 0) {
        body += kMarker;
        announced = Set_Content_Length;
    }
    Content_Length = int32_t(body.size() + announced);

    QString head;
    if (Answer) {
        line(head, QString(), QStringLiteral("HTTP/1.0 200 OK"));
        line(head, QStringLiteral("Server: "), QStringLiteral("QVLM 1.0"));
    } else {
        line(head, QStringLiteral("POST /cgi-bin/QVLMDovadarav.php?"),
             TimeStamp(clock_.Now()) + QStringLiteral(" HTTP/1.0"));
        line(head, QStringLiteral("Host: "), Safe(IP) + u':' + QString::number(peerPort_));
    }
    line(head, QStringLiteral("User-Agent: "), QStringLiteral("QVLM/1.0"));
    line(head, QStringLiteral("Accept: "), QStringLiteral("*/*"));
    line(head, QStringLiteral("Connection: "), Safe(Connection));
    line(head, QStringLiteral("Content-Length: "), QString::number(Content_Length));
    line(head, QStringLiteral("Content-Type: "), Safe(Content_Type));
    if (OverProxy) {
        line(head, QStringLiteral("Proxy-Connection: "), Safe(Connection));
        line(head, QStringLiteral("Pragma: "), QStringLiteral("no-cache"));
    }
    return head + kCrLf + body;
}

void clsWinSockHTTP::SetHTTPRequest(const QString& HTTPHeader) {
    stored_ = HTTPHeader;
    GetNextHTTPRequest();
}

void clsWinSockHTTP::ClearParsed() {
    sourceIP_.clear();
    Connection.clear();
    Content_Type.clear();
    Content_Range = 0;
    OverProxy = false;
    FileLength = 0;
    FileName.clear();
    User.clear();
    SocketConnectionQuality = 0;
    SocketCommand.clear();
    SocketCommandRouting.clear();
    SocketForwardTo.clear();
    SocketForwardToUser.clear();
    ClientProtokollVersion = 0;
    RequestMessage.clear();
    errorCode_.clear();
    errorDescription_.clear();
}

void clsWinSockHTTP::ParseValues(const QString& region) {
    const QString myIP = HeaderValue(region, QStringLiteral("MyIP"));
    sourceIP_ = IsDottedQuad(myIP) ? myIP : QString();
    Connection = HeaderValue(region, QStringLiteral("Connection"));
    Content_Type = HeaderValue(region, QStringLiteral("Content-Type"));
    Content_Range = Int32(HeaderValue(region, QStringLiteral("Content-Range")));
    OverProxy = !HeaderValue(region, QStringLiteral("Via")).isEmpty();
    FileLength = Int32(HeaderValue(region, QStringLiteral("FileLength")));
    FileName = HeaderValue(region, QStringLiteral("FileName"));
    User = HeaderValue(region, QStringLiteral("Username"));
    SocketConnectionQuality = Int32(HeaderValue(region, QStringLiteral("ConnectionQuality")));
    SocketCommand = HeaderValue(region, QStringLiteral("SocketCommand"));
    SocketCommandRouting = HeaderValue(region, QStringLiteral("SocketCommandRouting"));
    const QString forwardTo = HeaderValue(region, QStringLiteral("SocketForwardTo"));
    SocketForwardTo = IsDottedQuad(forwardTo) ? forwardTo : QString();
    SocketForwardToUser = HeaderValue(region, QStringLiteral("SocketForwardToUser"));
    ClientProtokollVersion = Int32(HeaderValue(region, QStringLiteral("ProtokollVersion")));
}

void clsWinSockHTTP::GetNextHTTPRequest() {
    const QString s = std::exchange(stored_, QString());
    messageWaiting_ = !s.isEmpty();
    ClearParsed();
    fault_ = Fault::None;

    const qsizetype e = s.indexOf(QStringLiteral("\r\n\r\n"));
    headerLength_ = e >= 0 ? int32_t(e + 4) : 0;
    const QString headBlock = e >= 0 ? s.left(headerLength_) : s;
    const double length =
        Number(HeaderValue(BeforeMarker(headBlock), QStringLiteral("Content-Length")));
    const bool byLength = e >= 0 && length > 0;

    if (headerLength_ > kMaxHeadLength || (!byLength && s.size() > kMaxHeadLength))
        fault_ = Fault::HeadTooLong;
    else if (std::isnan(length) || length > kMaxContentLength)
        fault_ = Fault::ContentLengthTooLarge;
    if (fault_ != Fault::None) {
        Content_Length = 0;
        isBufferCalculate_ = false;
        packetForBuffer_ = s;
        return;
    }
    Content_Length = std::isnan(length) ? 0 : int32_t(length);

    const qsizetype declaredEnd = qsizetype(headerLength_) + Content_Length;
    const QString packet = byLength ? s.left(declaredEnd) : s;

    if (s.startsWith(QStringLiteral("HTTP/1."), Qt::CaseInsensitive)) {
        errorCode_ = s.mid(9, 3);
        const qsizetype lineEnd = s.indexOf(kCrLf);
        if (lineEnd > 13)
            errorDescription_ = s.mid(13, lineEnd - 13);
    }

    ParseValues(BeforeMarker(packet));

    const qsizetype m = packet.indexOf(kMarker, 0, Qt::CaseInsensitive);
    if (m >= 0) {
        const qsizetype start = m + kMarker.size();
        const qsizetype end = std::min(declaredEnd, s.size());
        if (end > start)
            RequestMessage = s.mid(start, end - start);
    }

    isBufferCalculate_ = byLength;
    packetForBuffer_ = packet;
    if (byLength)
        stored_ = s.mid(packet.size());
}
