/*
 * Builds the text of a packet from the object's properties and, in the other direction, fills the
 * same properties from received bytes. The writer makes the body first, since the head must state
 * its length. The parser keeps one read and moves an offset through it: each step clears the old
 * values, measures the head, checks the bounds, then takes the values and the message. A read has
 * to be set before stepping, and a caller copies what it needs from one packet before asking for
 * the next.
 */
#include "transport/clsWinSockHTTP.h"

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "platform/vb.h"

#include <cmath>
#include <limits>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The writer adds this form and the parser searches for the byte form below, so both must hold the
// same text.
const QString kMarker = QStringLiteral("DataQVLM: \r\n");
constexpr QByteArrayView kMarkerBytes("DataQVLM: \r\n");

bool HasLineBreakOrNul(const QString& value) {
    return value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0));
}

// A header value as it may stand on the wire.
QString Safe(const QString& value) {
    // Used in both directions. An offending value is dropped whole, because its line break would
    // otherwise start a header line of its own.
    return HasLineBreakOrNul(value) ? QString() : value;
}

bool IsDottedQuad(const QString& value) {
    const QStringList parts = value.split(u'.');
    if (parts.size() != 4)
        return false;
    // split keeps empty parts, so "1..2.3" has four parts and fails here on the empty one. The
    // limit of three digits also keeps toInt from overflowing.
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
    // Casting a double outside the int32_t range is undefined, so the range is checked first. NaN
    // lets the packet parser tell an excessive Content-Length from a missing one, which gives 0.
    if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

int32_t Int32(const QString& value) {
    const double v = Number(value);
    return std::isnan(v) ? 0 : int32_t(v);
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Where an ASCII text (a header name, the marker) first stands in bytes,
// ASCII letters compared without case (as the code page's text compares
// them: no other character of it folds to an ASCII letter); -1 when nowhere.
qsizetype FindAscii(QByteArrayView bytes, QByteArrayView ascii) {
    // Negative when the searched text is longer than the bytes; the loop then does not run.
    const qsizetype last = bytes.size() - ascii.size();
    for (qsizetype at = 0; at <= last; ++at) {
        qsizetype i = 0;
        while (i < ascii.size() && AsciiLower(bytes[at + i]) == AsciiLower(ascii[i]))
            ++i;
        if (i == ascii.size())
            return at;
    }
    return -1;
}

// "Name: " anywhere in the region, ignoring case, up to the next CR LF.
QString HeaderValue(QByteArrayView region, const char* name) {
    // The colon and space are part of the key, so "SocketCommand" does not match the line
    // "SocketCommandRouting: ".
    const QByteArray key = QByteArray(name) + ": ";
    const qsizetype at = FindAscii(region, key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    const qsizetype end = region.indexOf(QByteArrayView("\r\n"), start);
    // A value whose line end has not arrived counts as absent; otherwise "FileLength: 12" could be
    // the front of 1234.
    if (end < 0)
        return {};
    return Safe(ansi::FromBytes(region.data() + start, end - start));
}

// The text of the bytes from begin up to end, as far as they are there.
QString Text(QByteArrayView bytes, qsizetype begin, qsizetype end) {
    end = std::min(end, bytes.size());
    return end > begin ? ansi::FromBytes(bytes.data() + begin, end - begin) : QString();
}

// The part of a packet in which header values are looked up: before the marker.
QByteArrayView BeforeMarker(QByteArrayView bytes) {
    // Cutting here keeps a message that contains "FileLength: 5" from setting a property.
    const qsizetype m = FindAscii(bytes, kMarkerBytes);
    return m < 0 ? bytes : bytes.first(m);
}

} // namespace

// The clock is held by reference and must outlive this object. The address goes out as "MyIP: "
// when OverProxy is set, and a parse replaces it.
clsWinSockHTTP::clsWinSockHTTP(const Clock& clock, QString localNick, QString localRemoteIP,
                               int32_t peerPort)
    : User(std::move(localNick)), clock_(clock), peerPort_(peerPort),
      sourceIP_(std::move(localRemoteIP)) {}

QString clsWinSockHTTP::TimeStamp(const QDateTime& local) {
    // Noon on 1 January 1900 is 2 days plus 43200000 / 86400000, so the stamp is "2,5".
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
    // Zero is left out here and for FileLength; the parser gives 0 for a missing line, so both
    // ends agree.
    if (SocketConnectionQuality != 0)
        line(body, QStringLiteral("ConnectionQuality: "), QString::number(SocketConnectionQuality));
    const std::pair<const char*, const QString*> optional[] = {
        {"SocketCommandRouting: ", &SocketCommandRouting},
        {"SocketForwardTo: ", &SocketForwardTo},
        {"SocketForwardToUser: ", &SocketForwardToUser},
        {"FileName: ", &FileName},
    };
    // The check drops the entire line of an empty or unsafe value, so the raw value can be written
    // below.
    for (const auto& [name, value] : optional)
        if (!Safe(*value).isEmpty())
            line(body, QString::fromLatin1(name), *value);
    if (OverProxy)
        line(body, QStringLiteral("MyIP: "), Safe(sourceIP_));
    if (FileLength != 0)
        line(body, QStringLiteral("FileLength: "), QString::number(FileLength));

    // Bytes the caller sends after this text. They count only without a RequestMessage: a body of
    // 100 characters, marker included, and a Set_Content_Length of 50 announce 150.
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
    // The extra line break makes the empty line by which the parser finds the end of the head.
    return head + kCrLf + body;
}

void clsWinSockHTTP::SetHTTPRequest(const QByteArray& HTTPHeader) {
    stored_ = HTTPHeader;
    // The offsets belong to the old bytes; a leftover rest_ could lie beyond a shorter new read.
    packetStart_ = packetSize_ = rest_ = 0;
    GetNextHTTPRequest();
}

// Keeps one packet's values from showing up in the next. The cleared state is not the constructed
// one: Connection becomes empty and ClientProtokollVersion 0. IP, Answer and Set_Content_Length
// stay untouched.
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

void clsWinSockHTTP::ParseValues(QByteArrayView region) {
    const QString myIP = HeaderValue(region, "MyIP");
    sourceIP_ = IsDottedQuad(myIP) ? myIP : QString();
    Connection = HeaderValue(region, "Connection");
    Content_Type = HeaderValue(region, "Content-Type");
    Content_Range = Int32(HeaderValue(region, "Content-Range"));
    // HTTP proxies add a Via header, so its presence marks a packet that came through one.
    OverProxy = !HeaderValue(region, "Via").isEmpty();
    FileLength = Int32(HeaderValue(region, "FileLength"));
    FileName = HeaderValue(region, "FileName");
    User = HeaderValue(region, "Username");
    SocketConnectionQuality = Int32(HeaderValue(region, "ConnectionQuality"));
    SocketCommand = HeaderValue(region, "SocketCommand");
    SocketCommandRouting = HeaderValue(region, "SocketCommandRouting");
    const QString forwardTo = HeaderValue(region, "SocketForwardTo");
    SocketForwardTo = IsDottedQuad(forwardTo) ? forwardTo : QString();
    SocketForwardToUser = HeaderValue(region, "SocketForwardToUser");
    ClientProtokollVersion = Int32(HeaderValue(region, "ProtokollVersion"));
}

void clsWinSockHTTP::GetNextHTTPRequest() {
    // A view into stored_, which must not change during the parse. With nothing left it is empty
    // and messageWaiting_ becomes false.
    const QByteArrayView s = QByteArrayView(stored_).sliced(rest_);
    packetStart_ = rest_;
    messageWaiting_ = !s.isEmpty();
    ClearParsed();
    fault_ = Fault::None;

    const qsizetype e = s.indexOf(QByteArrayView("\r\n\r\n"));
    // The 4 counts the blank line's bytes; 0 means the head is still incomplete.
    headerLength_ = e >= 0 ? int32_t(e + 4) : 0;
    // A head beyond the bound is not looked into.
    const bool headFits = e >= 0 ? headerLength_ <= kMaxHeadLength : s.size() <= kMaxHeadLength;
    // Also read from an incomplete head, so an excessive length is refused before the rest
    // arrives.
    const double length =
        headFits ? Number(HeaderValue(BeforeMarker(e >= 0 ? s.first(headerLength_) : s),
                                      "Content-Length"))
                 : 0;
    // NaN compares false here, so an unusable length never delimits a packet.
    const bool byLength = e >= 0 && length > 0;

    // A read of 20000 bytes passes when a short head declares a length, but not without one.
    if (!headFits || (!byLength && s.size() > kMaxHeadLength))
        fault_ = Fault::HeadTooLong;
    else if (std::isnan(length) || length > kMaxContentLength)
        fault_ = Fault::ContentLengthTooLarge;
    if (fault_ != Fault::None) {
        Content_Length = 0;
        isBufferCalculate_ = false;
        packetSize_ = s.size();
        rest_ = stored_.size();
        return;
    }
    Content_Length = std::isnan(length) ? 0 : int32_t(length);

    // With a head of 200 bytes and a length of 100 the packet ends at 300. A read of 250 gives a
    // partial packet of 250; a read of 420 leaves 120 for the next call.
    const qsizetype declaredEnd = qsizetype(headerLength_) + Content_Length;
    const QByteArrayView packet = byLength ? s.first(std::min(declaredEnd, s.size())) : s;

    if (FindAscii(s.first(std::min<qsizetype>(7, s.size())), "HTTP/1.") == 0) {
        // In "HTTP/1.0 200 OK" the code stands at 9 to 11 and the description starts at 13.
        errorCode_ = Text(s, 9, 12);
        const qsizetype lineEnd = s.indexOf(QByteArrayView("\r\n"));
        if (lineEnd > 13)
            errorDescription_ = Text(s, 13, lineEnd);
    }

    const QByteArrayView region = BeforeMarker(packet);
    ParseValues(region);
    // A shorter region means the marker was found. The message ends at the declared end or where
    // the bytes stop, so it can be partial.
    if (region.size() < packet.size())
        RequestMessage = Text(s, region.size() + kMarkerBytes.size(), declaredEnd);

    isBufferCalculate_ = byLength;
    packetSize_ = packet.size();
    // Without a usable length nothing shows where a next packet would start, so the whole
    // remainder counts as this one.
    rest_ = byLength ? packetStart_ + packetSize_ : stored_.size();
}
