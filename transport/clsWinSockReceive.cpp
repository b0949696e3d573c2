// The receive path: a read of a slot's socket, the reassembly of packets
// split over reads, the checks of each packet and the hand-over to the
// routing step and the transport commands; the loss of a connection.
#include "transport/clsWinSock.h"

#include "platform/ansi.h"
#include "platform/UiService.h"
#include "transport/clsSocket.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/IPeerDirectory.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

#include <exception>
#include <QScopeGuard>

namespace {
constexpr qint64 kFiveDaysMs = 5LL * 24 * 60 * 60 * 1000;
// A slot's fair share of one turn: this many packets or bytes, whichever
// comes first, so that one flooding peer cannot keep the others waiting.
constexpr int kSharePackets = 64;
constexpr qsizetype kShareBytes = 1024 * 1024;
// Bytes kept for all slots together: partial packets and reads waiting for
// their turn.
constexpr qsizetype kMaxKeptBytes = 64 * 1024 * 1024;
// A kept packet's head must be complete this long after its first byte, and
// the whole packet this long after it (steady-clock milliseconds).
constexpr qint64 kHeadTimeoutMs = 10 * 1000;
constexpr qint64 kPacketTimeoutMs = 30 * 1000;
// A sender's protocol-error box is shown again after this long at the soonest.
constexpr qint64 kProtocolBoxPeerMs = 60 * 1000;
} // namespace

void clsWinSock::FiletransferProgress(int32_t lngIndex, int32_t lngBytesRecived, bool bolSending) {
    if (!ValidSlot(lngIndex))
        return;
    const ConnectionSlot& s = slots_[size_t(lngIndex)];
    const QString ip = s.RemoteIP, user = s.UserName;
    Raise([&](clsWinSockEvents& e) {
        e.FiletransferProgress(ip, user, lngBytesRecived, bolSending);
    });
}

void clsWinSock::ConnectionHasLost(int32_t Index) {
    if (!ValidSlot(Index))
        return;
    const auto self = KeepAlive();
    const ConnectionSlot& s = slots_[size_t(Index)];
    // The listener's own failure is no member's loss.
    if (s.IsListener) {
        CloseSlot(Index);
        return;
    }
    const QString ip = s.RemoteIP, user = s.UserName, file = SlotFileName(Index);
    const bool fileTransfer = s.IsFileTransfer;
    WriteSocketLog(QStringLiteral("Connection closed"), Index, SocketLog::Warning);
    if (s.CloseRequested) {
        CloseSlot(Index);
    } else {
        CloseSlot(Index);
        if (fileTransfer) {
            Raise(
                [&](clsWinSockEvents& e) { e.FileTransferComplete(ip, user, file, false, true); });
        } else if (ValidSlot(FindSlotByUser(QString(), user, false))) {
            WriteSocketLog(QStringLiteral("Socket was double and closed"), Index,
                           SocketLog::InfoEX);
        } else {
            Raise([&](clsWinSockEvents& e) { e.ClientDisconnected(ip, user); });
        }
    }
    if (!fileTransfer)
        GatewayLost(Index);
}

void clsWinSock::IncomingData(const QByteArray& strData, QString& strSource, int32_t lngIndex) {
    if (!ValidSlot(lngIndex))
        return;
    const auto self = KeepAlive();
    HandleRead(strData, strSource, lngIndex);
}

bool clsWinSock::ListedFor(const QString& address, const QString& nick) const {
    return directory_ && !address.isEmpty() &&
           directory_->AddressesListedFor(nick).contains(address);
}

// The codec refused the text (a head or Content-Length beyond its bounds):
// nothing of it is used and the connection ends.
bool clsWinSock::PacketFaulted(const clsWinSockHTTP& packet, int32_t slot) {
    if (packet.PacketFault() == clsWinSockHTTP::Fault::None)
        return false;
    const QString why = packet.PacketFault() == clsWinSockHTTP::Fault::HeadTooLong
                            ? QStringLiteral("head too long")
                            : QStringLiteral("Content-Length too large");
    WriteSocketLog("Packet refused (" + why + "), connection closed", slot, SocketLog::WarningEX);
    ClearReassembly(slots_[size_t(slot)]);
    CloseSlot(slot);
    return true;
}

// Once a connection's first packet has named its sender, a packet naming
// another one is dropped.
bool clsWinSock::AcceptSender(const clsWinSockHTTP& packet, int32_t slot) {
    const ConnectionSlot& s = slots_[size_t(slot)];
    if (!s.UserPinned || packet.User.compare(s.UserName, Qt::CaseInsensitive) == 0)
        return true;
    WriteSocketLog("Packet of another sender dropped: " + packet.User, slot, SocketLog::WarningEX);
    return false;
}

// A peer that speaks a later protocol: the box at most once a minute for
// each sender's address and never a second one while one is open; the rest
// goes to the log.
void clsWinSock::ReportProtocolVersion(int32_t version, int32_t slot, const QString& source) {
    const qint64 now = Now();
    std::erase_if(protocolBoxShown_,
                  [&](const auto& shown) { return now - shown.second >= kProtocolBoxPeerMs; });
    if (protocolBoxOpen_ || protocolBoxShown_.count(source)) {
        WriteSocketLog("Higher protocol version " + QString::number(version) + " from " + source +
                           " (no box)",
                       slot, SocketLog::WarningEX);
        return;
    }
    protocolBoxShown_[source] = now;
    protocolBoxOpen_ = true;
    const auto closed = qScopeGuard([this] { protocolBoxOpen_ = false; });
    ctx_.ui.MsgBox(
        QStringLiteral("Der einkommende Request hat eine höhere Protokollversion, als\r\n"
                       "dieser Client ünterstützt. Deshalb kann eine Ordnungsgemäße\r\n"
                       "Verarbeitung nicht Sichergestellt werden!!"),
        UiService::Critical | UiService::SystemModal, QStringLiteral("Protokollfehler"));
}

// One read (or, with an empty read, the bytes kept of an earlier one): each
// whole packet in it, at most a fair share of them, is handled; the rest
// waits for the slot's next turn.
void clsWinSock::HandleRead(const QByteArray& strData, QString& strSource, int32_t lngIndex) {
    ConnectionSlot& s = slots_[size_t(lngIndex)];
    const auto held = s.Socket;
    s.LastActivity = Now();
    const bool continued = !s.Unhandled.isEmpty();
    QByteArray read = continued ? std::exchange(s.Unhandled, QByteArray()) + strData : strData;
    // The first packet of the read continues the one the slot kept.
    bool resumes = s.BufferPending;
    QString source = strSource;
    clsWinSockHTTP packet = NewPacket();
    int packets = 0;
    qsizetype bytes = 0;
    // Reading stopped while bytes were kept; once they are gone (handled, or
    // dropped with a failure) it goes on.
    const auto resume = qScopeGuard([&] {
        if (continued && s.Unhandled.isEmpty() && s.Socket == held)
            held->SetAsyncState();
    });
    try {
        if (!s.BufferPending)
            packet.SetHTTPRequest(read);
        for (;;) {
            const int32_t collected = CollectPacket(read, lngIndex, packet, resumes);
            resumes = false;
            if (collected == 1 || (collected == 2 && PacketFaulted(packet, lngIndex)))
                return;
            if (collected != 2)
                break;
            if (!HandlePacket(packet, lngIndex, source, strSource, read) || s.Socket != held)
                return;
            bytes += packet.PacketSize();
            if ((++packets >= kSharePackets || bytes >= kShareBytes) && packet.UnparsedSize() > 0) {
                KeepUnhandled(lngIndex, packet.UnparsedRest());
                break;
            }
            packet.GetNextHTTPRequest();
            if (!packet.MessageWaiting())
                break;
        }
        s.ProxyPollPending = false;
    } catch (const std::exception& e) {
        WriteSocketLog("Fehler bei clsIncomingMessage: " + QString::fromUtf8(e.what()), lngIndex,
                       SocketLog::Error);
        WriteSocketLog("SocketCommand: " + packet.SocketCommand, lngIndex, SocketLog::InfoEX);
    }
}

// The steps of one whole packet; false when the rest of the read is not to
// be handled (the connection went to file data or was closed).
bool clsWinSock::HandlePacket(clsWinSockHTTP& packet, int32_t lngIndex, QString& source,
                              QString& strSource, const QByteArray& read) {
    ConnectionSlot& s = slots_[size_t(lngIndex)];
    const auto held = s.Socket;
    WriteSocketLog("SocketCommand: " + packet.SocketCommand, lngIndex, SocketLog::InfoEX);
    if (packet.ClientProtokollVersion > 1)
        ReportProtocolVersion(packet.ClientProtokollVersion, lngIndex, source);
    if (s.Socket != held)
        return false;
    if (!AcceptSender(packet, lngIndex))
        return true;
    // A proxied request waits for its answer even when it names no address
    // of its own (its sender is not logged in).
    if (packet.OverProxy) {
        s.ProxyPollPending = true;
        if (!packet.SourceIP().isEmpty()) {
            source = packet.SourceIP();
            strSource = source;
        }
    }
    s.RemoteIP = source;
    if (!s.UserPinned) {
        s.UserName = packet.User;
        s.UserPinned = !packet.User.isEmpty();
    }
    s.OverProxy = packet.OverProxy;
    if (packet.Connection.toLower() == QLatin1String("close") && !s.IsAnswer) {
        s.CloseRequested = true;
        CloseSlot(lngIndex);
        GatewayLost(lngIndex);
    }
    for (const char* word : {"HTTP", "POST"})
        if (packet.User.contains(QLatin1String(word), Qt::CaseInsensitive))
            WriteSocketLog(ansi::FromBytes(read), lngIndex, SocketLog::ErrorEX);
    // A forwarded packet counts as its first sender's; the connection keeps
    // the gateway's address for its own packets.
    QString from = source;
    if (!packet.SocketCommandRouting.isEmpty())
        RoutingStep(packet, lngIndex, from);
    DispatchCommand(packet, lngIndex, from);
    // The bytes behind "Filetransfer Start" are file data.
    if (packet.SocketCommand == wire::kFiletransferStart) {
        if (s.Socket == held)
            KeepFileData(lngIndex, packet.UnparsedRest());
        return false;
    }
    if (s.OverProxy)
        AnswerProxyPoll(lngIndex);
    if (packet.SocketCommand != wire::kProxyNoWaiting && mod_.ProxyEnabled)
        s.LastProxyPoll = Now() - kFiveDaysMs;
    return true;
}

// The slot's fair share of this turn is used up: the rest of the read waits,
// and nothing more is read from the connection, until the socket window
// gives the slot its next turn.
void clsWinSock::KeepUnhandled(int32_t slot, const QByteArray& rest) {
    if (!KeepWithinBound(slot, rest.size()))
        return;
    ConnectionSlot& s = slots_[size_t(slot)];
    s.Unhandled = rest;
    s.Socket->NotifyReadAgain();
}

bool clsWinSock::ContinueKeptRead(const std::shared_ptr<clsSocket>& socket) {
    const int32_t i = socket->ClassIndex();
    if (!ValidSlot(i) || slots_[size_t(i)].Socket != socket ||
        slots_[size_t(i)].Unhandled.isEmpty())
        return false;
    socket->ContinueRead();
    return true;
}

bool clsWinSock::KeepWithinBound(int32_t slot, qsizetype more) {
    qsizetype kept = 0;
    for (const ConnectionSlot& s : slots_)
        kept += s.RecvBuffer.size() + s.Unhandled.size();
    if (kept + more <= kMaxKeptBytes)
        return true;
    WriteSocketLog("Bytes kept for all connections would pass " +
                       QString::number(kMaxKeptBytes / (1024 * 1024)) + " MiB, connection closed",
                   slot, SocketLog::WarningEX);
    CloseSlot(slot);
    return false;
}

bool clsWinSock::CloseOverduePacket(int32_t i, qint64 now) {
    const ConnectionSlot& s = slots_[size_t(i)];
    if (!s.BufferPending)
        return false;
    const qint64 age = now - s.PacketStarted;
    const bool headLate = !s.BodyPending && age > kHeadTimeoutMs;
    if (!headLate && age <= kPacketTimeoutMs)
        return false;
    WriteSocketLog(headLate ? QStringLiteral("Packet head not complete in time, connection closed")
                            : QStringLiteral("Packet not complete in time, connection closed"),
                   i, SocketLog::WarningEX);
    CloseSlot(i);
    return true;
}

// 2: a whole packet is current in the packet object; 0: the read ended inside
// a packet, now kept in the slot; 1: the codec refused the text or the bytes
// to keep passed the bound (the slot is closed). resumes: the packet is the
// one the slot kept, whose first byte came earlier.
int32_t clsWinSock::CollectPacket(QByteArray& read, int32_t slot, clsWinSockHTTP& packet,
                                  bool resumes) {
    ConnectionSlot& s = slots_[size_t(slot)];
    if (s.BufferPending && !s.BodyPending) {
        read = std::exchange(s.RecvBuffer, QByteArray()) + read;
        s.BufferPending = false;
        packet.SetHTTPRequest(read);
    } else if (s.BufferPending) {
        if (s.BufferFill + read.size() > s.BufferExpected) {
            WriteSocketLog(QStringLiteral("Buffer overflow PROTECTED"), slot, SocketLog::WarningEX);
            const QByteArray joined = s.RecvBuffer.left(s.BufferFill) + read;
            ClearReassembly(s);
            packet.SetHTTPRequest(joined);
            return 2;
        }
        if (!KeepWithinBound(slot, read.size()))
            return 1;
        s.RecvBuffer += read;
        s.BufferFill = int32_t(s.RecvBuffer.size());
        if (s.BufferFill < s.BufferExpected)
            return 0;
        const QByteArray whole = std::exchange(s.RecvBuffer, QByteArray());
        ClearReassembly(s);
        packet.SetHTTPRequest(whole);
        return 2;
    }

    if (packet.PacketFault() != clsWinSockHTTP::Fault::None)
        return PacketFaulted(packet, slot) ? 1 : 0;
    if (packet.SocketCommand == wire::kFiletransferStart)
        return 2;
    const int32_t expected = packet.HeaderLength() + packet.Content_Length;
    if (packet.IsBufferCalculate() && packet.PacketSize() >= expected)
        return 2;
    // The packet is kept, grown as its bytes come: a Content-Length alone
    // makes no room.
    if (!KeepWithinBound(slot, packet.PacketSize()))
        return 1;
    if (!resumes)
        s.PacketStarted = Now();
    s.RecvBuffer = packet.GetPacketForBuffer();
    s.BufferPending = true;
    s.BodyPending = packet.IsBufferCalculate();
    s.BufferExpected = s.BodyPending ? expected : 0;
    s.BufferFill = s.BodyPending ? packet.PacketSize() : 0;
    return 0;
}
