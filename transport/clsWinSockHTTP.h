#pragma once

#include <cstdint>
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

class Clock;

// The peer packet: an HTTP/1.0-looking request or answer head, then body lines
// ("Username: ", "ProtokollVersion: ", "SocketCommand: ", optional routing and
// file lines) and, when there is a message, the marker line "DataQVLM: " and
// the message. Both the writer (GetHTTP_Packet) and the parser of one read
// (SetHTTPRequest, then GetNextHTTPRequest per packet).
//
// The parser reads wire bytes and makes text (Windows-1252, platform/ansi,
// one character per byte) only of the values it gives; the writer gives the
// text of a packet, one character per wire byte. Every count here is a byte
// count on the wire.
//
// Bounds the parser keeps against a peer: header values are looked up only
// before the marker line; a value holding CR, LF or NUL is empty, and so is a
// "MyIP: " or "SocketForwardTo: " value that is no dotted quad. A text that is
// no packet by length (no complete head, or no Content-Length above 0) and is
// longer than kMaxHeadLength, a head longer than that, or a Content-Length
// above kMaxContentLength is refused: PacketFault() says why, no value is
// taken from it, Content_Length is 0 and the whole text is split off. The
// receiver drops it and closes the connection.
class clsWinSockHTTP {
public:
    static constexpr qsizetype kMaxHeadLength = 16 * 1024;        // characters
    static constexpr int32_t kMaxContentLength = 8 * 1024 * 1024; // characters
    static constexpr int32_t kDefaultPeerPort = 1500;

    enum class Fault { None, HeadTooLong, ContentLengthTooLarge };

    // The new packet's sender is the own nick and public address; the clock
    // gives the request line's time stamp.
    clsWinSockHTTP(const Clock& clock, QString localNick, QString localRemoteIP,
                   int32_t peerPort = kDefaultPeerPort);

    // Results of the last parse.
    // The current packet's bytes that are present.
    QByteArray GetPacketForBuffer() const { return stored_.mid(packetStart_, packetSize_); }
    bool IsBufferCalculate() const { return isBufferCalculate_; }
    const QString& ErrorCode() const { return errorCode_; }
    const QString& ErrorDescription() const { return errorDescription_; }
    const QString& SourceIP() const { return sourceIP_; }
    int32_t MessageLength() const { return int32_t(RequestMessage.size()); }
    bool MessageWaiting() const { return messageWaiting_; }
    int32_t PacketSize() const { return int32_t(packetSize_); }
    int32_t HeaderLength() const { return headerLength_; }
    Fault PacketFault() const { return fault_; }
    // The bytes behind the current packet that are not parsed yet.
    QByteArray UnparsedRest() const { return stored_.mid(rest_); }
    qsizetype UnparsedSize() const { return stored_.size() - rest_; }

    // Written by GetHTTP_Packet and set by a parse.
    QString Connection = QStringLiteral("keep-alive");
    QString IP;
    QString Content_Type = QStringLiteral("text/plain");
    int32_t Content_Length = 0;
    int32_t Set_Content_Length = 0;
    int32_t Content_Range = 0; // parsed only
    QString ProxyConnection;   // neither written nor parsed
    int32_t FileLength = 0;
    QString FileName;
    int32_t SocketConnectionQuality = 0;
    QString SocketCommand;
    QString SocketCommandRouting;
    QString SocketForwardTo;
    QString SocketForwardToUser;
    QString RequestMessage;
    int32_t ClientProtokollVersion = 1;
    QString User;
    bool OverProxy = false;
    bool Answer = true;

    // Replaces the stored bytes with a read and parses its first packet.
    void SetHTTPRequest(const QByteArray& HTTPHeader);
    // Parses the packet at the front of the unparsed bytes and splits it off.
    void GetNextHTTPRequest();
    // The packet text of the current properties; sets Content_Length.
    QString GetHTTP_Packet();

    // The request line's stamp: days since 30.12.1899 with the time of day as
    // the fraction, up to 15 significant digits, decimal comma.
    static QString TimeStamp(const QDateTime& local);

private:
    void ClearParsed();
    void ParseValues(QByteArrayView region);

    const Clock& clock_;
    int32_t peerPort_;
    // The read; the current packet is packetSize_ bytes at packetStart_, and
    // the bytes from rest_ on are not parsed yet.
    QByteArray stored_;
    qsizetype packetStart_ = 0;
    qsizetype packetSize_ = 0;
    qsizetype rest_ = 0;
    bool isBufferCalculate_ = false;
    QString errorCode_;
    QString errorDescription_;
    QString sourceIP_;
    bool messageWaiting_ = false;
    int32_t headerLength_ = 0;
    Fault fault_ = Fault::None;
};
