// File-transfer transport: the handshake, the send plan and the heartbeat's
// file steps.
#include "transport/clsWinSock.h"

#include "platform/Pump.h"
#include "platform/vb.h"
#include "protocol/CCrypto.h"
#include "transport/clsSocket.h"
#include "transport/clsWinSockHTTP.h"
#include "transport/modWinsock.h"
#include "transport/SocketCommands.h"

#include <limits>
#include <QFileInfo>

namespace {
const QString kFaild = QStringLiteral("Faild");
// The peer must have connected back within more than this many whole seconds.
constexpr qint64 kReverseConnectSeconds = 10;
constexpr double kMicrosecondsPerSecond = 1e6;
// Below this many bytes per share, the sends share time instead of chunks.
constexpr double kMinSharedChunk = 500;
constexpr int32_t kDefaultBudget = 3000;

// The last path component, with "\" and "/" both separators.
QString BaseName(const QString& path) {
    return path.mid(std::max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
}

// Longer than this, the text behind the last dot is no extension to keep.
constexpr qsizetype kMaxExtensionBytes = 32;

// The characters of text that fit in bytes bytes of UTF-8, never half a
// character.
qsizetype FittingPrefix(QStringView text, qsizetype bytes) {
    qsizetype at = 0;
    while (at < text.size()) {
        const char16_t c = text[at].unicode();
        const bool pair = QChar::isHighSurrogate(c) && at + 1 < text.size();
        const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (width > bytes)
            break;
        bytes -= width;
        at += pair ? 2 : 1;
    }
    return at;
}

// A name longer than a file system holds keeps its extension and as much of
// its start as fits.
QString FitName(const QString& name) {
    if (name.toUtf8().size() <= clsWinSock::kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (extension.toUtf8().size() > kMaxExtensionBytes)
        extension.clear();
    const QString stem = extension.isEmpty() ? name : name.left(dot);
    const qsizetype room = clsWinSock::kMaxNameBytes - extension.toUtf8().size();
    return stem.left(FittingPrefix(stem, room)) + extension;
}
} // namespace

QString clsWinSock::SafeOfferedName(const QString& offered) {
    QString name = BaseName(offered);
    // A drive prefix ("C:") names no folder here.
    if (name.size() >= 2 && name[1] == ':' && name[0].isLetter())
        name = name.mid(2);
    if (name.isEmpty() || name == "." || name == "..")
        return {};
    // Control characters would reach file names, logs and terminals.
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = u'_';
    return FitName(name);
}

QString clsWinSock::SlotFileName(int32_t slot) const {
    if (!ValidSlot(slot) || !slots_[size_t(slot)].Socket)
        return {};
    return slots_[size_t(slot)].Socket->FileName();
}

bool clsWinSock::clsWinSock_SendFile(const QString& strFilename, const QString& strRemoteIP,
                                     const QString& strUser, const QString& strSocketCommand) {
    const auto self = KeepAlive();
    const bool offer = strSocketCommand == wire::kFiletransferWillStarting;
    int32_t transferLength = 0;
    if (offer) {
        const qint64 size = QFileInfo(strFilename).size();
        if (size > clsSocket::kMaxTransferLength - CCrypto::FileTrailerLength) {
            WriteSocketLog("File too large to send: " + strFilename, NoSlot(),
                           SocketLog::WarningEX);
            return false;
        }
        transferLength = int32_t(size) + CCrypto::FileTrailerLength;
    }
    int32_t slot = FindSlotByUser(strRemoteIP, strUser, true);
    // Only an offer makes a file connection; an answer goes on the offer's.
    if (!ValidSlot(slot) && offer)
        slot = OpenFileTransferSlot(strRemoteIP, strUser);
    if (!ValidSlot(slot))
        return false;
    ConnectionSlot& s = slots_[size_t(slot)];
    const auto socket = s.Socket;
    // A packet now would land in the middle of the running file's bytes.
    if (!socket || s.FileSending || s.FileReceiving)
        return false;
    s.IsFileTransfer = true;
    s.RemoteIP = strRemoteIP;

    clsWinSockHTTP packet = NewPacket();
    packet.Answer = s.IsAnswer;
    packet.SocketCommand = strSocketCommand;
    packet.Content_Type = QStringLiteral("text/plain");
    packet.IP = strRemoteIP;
    if (offer) {
        packet.FileLength = transferLength;
        packet.FileName = BaseName(strFilename);
    }
    // The peer's answer may arrive while the send still waits: the socket
    // knows the file and its part in the handshake before the packet goes.
    socket->SetFileName(strFilename);
    if (offer) {
        socket->SetFileLength(transferLength);
        socket->SetRole(clsSocket::FileRole::Offered);
    } else if (strSocketCommand == wire::kFiletransferOK) {
        socket->SetRole(clsSocket::FileRole::Accepted);
    }
    if (!SendOnSlot(packet, slot, strRemoteIP, false))
        return false;
    s.RemoteIP = strRemoteIP;
    s.UserName = strUser;
    return true;
}

// A new slot for a file to user: a connection of its own when this side
// opened the ordinary one, else the one the peer opens back when asked.
int32_t clsWinSock::OpenFileTransferSlot(const QString& address, const QString& user) {
    const int32_t ordinary = FindSlotByUser(address, user, false);
    if (!ValidSlot(ordinary))
        return NoSlot();
    if (!slots_[size_t(ordinary)].IsAnswer) {
        const int32_t slot = CreateConnectionSlot();
        WriteSocketLog("Create new FT Socket für " + user, slot, SocketLog::Info);
        return slot;
    }
    const qint64 start = Now();
    FileTransferReconnectIP.clear();
    if (RequestReverseConnect(address, ordinary) == 0)
        return NoSlot();
    for (;;) {
        ctx_.pump.Sleep(1);
        ctx_.pump.DoEvents();
        if (FileTransferReconnectIP == address) {
            FileTransferReconnectIP.clear();
            return FindSlotByUser(address, user, true);
        }
        if (FileTransferReconnectIP == kFaild)
            return NoSlot();
        if ((Now() - start) / 1000 > kReverseConnectSeconds) {
            WriteSocketLog(QStringLiteral("RemoteHost hat kein FT Reconnect gemacht."), ordinary,
                           SocketLog::WarningEX);
            return NoSlot();
        }
    }
}

int32_t clsWinSock::RequestReverseConnect(const QString& address, int32_t slot) {
    clsWinSockHTTP packet = NewPacket();
    packet.SocketCommand = wire::kFiletransferPleaseConnectMe;
    packet.IP = address;
    return SendOnSlot(packet, slot, address, false) ? 1 : 0;
}

bool clsWinSock::SendOnSlot(clsWinSockHTTP& packet, int32_t slot, const QString& IP,
                            bool broadcast) {
    const auto held = slots_[size_t(slot)].Socket;
    QString text = packet.GetHTTP_Packet();
    const bool sent = SendPacket(text, slot, IP, broadcast) == 1;
    // The wait let events run: the slot may hold another connection now.
    if (slots_[size_t(slot)].Socket != held)
        return false;
    if (!sent)
        CloseSlot(slot);
    return sent;
}

// The peer asked for a file connection back: only to an address the member
// list holds for it.
bool clsWinSock::ConnectBackForFileTransfer(const QString& address, const QString& command,
                                            const QString& user) {
    if (!ListedFor(address, user)) {
        WriteSocketLog("File connection to an unlisted address refused: " + address + " / " + user,
                       NoSlot(), SocketLog::WarningEX);
        return false;
    }
    clsWinSockHTTP packet = NewPacket();
    int32_t slot = FindSlotByUser(address, user, true);
    if (!ValidSlot(slot)) {
        slot = CreateConnectionSlot();
        if (!ValidSlot(slot)) {
            WriteSocketLog("Cant Create FiletransferSocket für " + user, NoSlot(),
                           SocketLog::WarningEX);
            return false;
        }
        WriteSocketLog("Create FiletransferSocket für " + user, slot, SocketLog::InfoEX);
        packet.Answer = false;
    }
    ConnectionSlot& s = slots_[size_t(slot)];
    s.IsFileTransfer = true;
    packet.IP = address;
    packet.SocketCommand = command;
    if (!SendOnSlot(packet, slot, address, true))
        return false;
    s.IsFileTransfer = true;
    s.RemoteIP = address;
    s.UserName = user;
    return true;
}

bool clsWinSock::clsWinSock_Filetransfer_Abort(const QString& strRemoteIP, const QString& strUser) {
    const auto self = KeepAlive();
    const int32_t ordinary = FindSlotByUser(strRemoteIP, strUser, false);
    const int32_t transfer = FindSlotByUser(strRemoteIP, strUser, true);
    if (!ValidSlot(transfer))
        return true;
    // Without an ordinary connection the peer learns of the abort from the
    // end of the file connection.
    StopFileSlot(transfer, !ValidSlot(ordinary));
    if (!ValidSlot(ordinary))
        return true;
    clsWinSockHTTP packet = NewPacket();
    packet.Answer = slots_[size_t(ordinary)].IsAnswer;
    packet.SocketCommand = wire::kFiletransferAbort;
    packet.Content_Type = QStringLiteral("text/plain");
    packet.IP = strRemoteIP;
    QString text = packet.GetHTTP_Packet();
    if (SendPacket(text, ordinary, strRemoteIP, false) == 1)
        return true;
    CloseSlot(transfer);
    CloseSlot(ordinary);
    return false;
}

// Stops the transfer on a file slot: the heartbeat drives it no further;
// close ends the connection as well, else its end is expected and unreported.
void clsWinSock::StopFileSlot(int32_t slot, bool close) {
    ConnectionSlot& s = slots_[size_t(slot)];
    s.FileReceiving = s.FileSending = false;
    if (s.Socket)
        s.Socket->SetFileTransferAbort(true);
    s.CloseRequested = true;
    if (close)
        CloseSlot(slot);
}

void clsWinSock::AddFileTransferSend() {
    PlanFileSendRate(1);
}

void clsWinSock::RemoveFileTransferSend() {
    PlanFileSendRate(-1);
}

// The interval is the time the step's characters take at the send's share
// of the budget, so the running sends together move the budget, whatever
// the heartbeat's period (the steps are timed on the steady clock).
void clsWinSock::PlanFileSendRate(int32_t change) {
    mod_.RunningFileSends = std::max(mod_.RunningFileSends + change, 0);
    const int32_t sends = std::max(mod_.RunningFileSends, 1);
    if (mod_.UploadBandwidth == 0)
        mod_.UploadBandwidth = kDefaultBudget;
    int32_t chunk = mod_.UploadBandwidth / 8;
    if (mod_.SendBufferSize > 0 && chunk > mod_.SendBufferSize - 1)
        chunk = mod_.SendBufferSize - 1;
    // The sends share the chunk, or the time when a share would be too small.
    mod_.FileChunkSize =
        double(chunk) / sends >= kMinSharedChunk ? vb::CLng(double(chunk) / sends) : chunk;
    const double share = double(mod_.UploadBandwidth) / sends;
    const double interval = std::max(mod_.FileChunkSize, 1) / share * kMicrosecondsPerSecond;
    mod_.FileChunkInterval =
        vb::CLng(std::min(interval, double(std::numeric_limits<int32_t>::max())));
}

void clsWinSock::OnFiletransferWillStarting(clsWinSockHTTP& packet, int32_t slot,
                                            const QString& source) {
    WriteSocketLog(QStringLiteral("FILETRANSFER_WILL_STARTING"), slot, SocketLog::InfoEX);
    ConnectionSlot& s = slots_[size_t(slot)];
    if (s.FileSending || s.FileReceiving || !s.Socket) {
        WriteSocketLog(QStringLiteral("File offer ignored, a transfer runs on the connection"),
                       slot, SocketLog::WarningEX);
        return;
    }
    const QString name = SafeOfferedName(packet.FileName);
    const int32_t length = packet.FileLength;
    QString refusal;
    if (name.isEmpty())
        refusal = "no usable file name: " + packet.FileName;
    else if (length < CCrypto::FileTrailerLength || length > clsSocket::kMaxTransferLength)
        refusal = "length out of bounds: " + QString::number(length);
    if (!refusal.isEmpty()) {
        // The sender learns of it when the connection ends.
        WriteSocketLog("File offer refused, " + refusal, slot, SocketLog::WarningEX);
        CloseSlot(slot);
        return;
    }
    const QString sender = packet.User;
    s.Socket->SetFileName(name);
    s.Socket->SetFileLength(length);
    s.Socket->SetUserName(sender);
    s.Socket->SetRole(clsSocket::FileRole::None);
    s.IsFileTransfer = true;
    Raise([&](clsWinSockEvents& e) { e.IncomingFile(source, sender, name, length); });
}

void clsWinSock::OnFiletransferPleaseConnectMe(clsWinSockHTTP& packet, int32_t slot,
                                               const QString& source) {
    WriteSocketLog(QStringLiteral("FILETRANSFER_RECONNECT"), slot, SocketLog::InfoEX);
    const QString sender = packet.User;
    if (ConnectBackForFileTransfer(source, wire::kFiletransferRequiredConnection, sender))
        return;
    clsWinSock_SendDatas(QString(), source, sender, wire::kFiletransferReconnectFailed, {}, {},
                         true, false, {}, slot);
    WriteSocketLog(QStringLiteral("FILETRANSFER_RECONNECT_FAILD will Send"), slot,
                   SocketLog::WarningEX);
}

void clsWinSock::OnFiletransferReconnectFaild(clsWinSockHTTP&, int32_t slot, const QString&) {
    FileTransferReconnectIP = kFaild;
    WriteSocketLog(QStringLiteral("FILETRANSFER_RECONNECT_FAILD"), slot, SocketLog::WarningEX);
}

void clsWinSock::OnFiletransferRequiredConnection(clsWinSockHTTP& packet, int32_t slot,
                                                  const QString& source) {
    ConnectionSlot& s = slots_[size_t(slot)];
    FileTransferReconnectIP = source;
    s.IsFileTransfer = true;
    s.IsAnswer = true;
    s.RemoteIP = source;
    s.UserName = packet.User;
    WriteSocketLog(QStringLiteral("FILETRANSFER_STILL_CONNECT"), slot, SocketLog::InfoEX);
}

// At the receiver: the data follows. Only on a file connection whose offer
// this side accepted; anything else would write a file nobody asked for.
void clsWinSock::OnFiletransferStart(clsWinSockHTTP&, int32_t slot, const QString&) {
    ConnectionSlot& s = slots_[size_t(slot)];
    if (!s.IsFileTransfer || !s.Socket || s.FileReceiving ||
        s.Socket->Role() != clsSocket::FileRole::Accepted) {
        WriteSocketLog(QStringLiteral("File start without an accepted offer, connection closed"),
                       slot, SocketLog::WarningEX);
        CloseSlot(slot);
        return;
    }
    s.Socket->SetRole(clsSocket::FileRole::None);
    s.Socket->FileRecive();
    s.FileReceiving = true;
}

void clsWinSock::KeepFileData(int32_t slot, const QByteArray& bytes) {
    if (bytes.isEmpty() || !ValidSlot(slot))
        return;
    const ConnectionSlot& s = slots_[size_t(slot)];
    if (s.FileReceiving && s.Socket)
        s.Socket->KeepFileData(bytes);
}

// At the sender: the receiver accepted; the data starts. Only on the file
// connection that carried this side's offer.
void clsWinSock::OnFiletransferOK(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    WriteSocketLog(QStringLiteral("FILETRANSFER_OK"), slot, SocketLog::InfoEX);
    ConnectionSlot& s = slots_[size_t(slot)];
    const auto socket = s.Socket;
    if (!s.IsFileTransfer || !socket || s.FileSending ||
        socket->Role() != clsSocket::FileRole::Offered) {
        WriteSocketLog(QStringLiteral("File accept without an offer ignored"), slot,
                       SocketLog::WarningEX);
        return;
    }
    const QString sender = packet.User;
    clsWinSockHTTP start = NewPacket();
    start.Answer = s.IsAnswer;
    start.Content_Type = QStringLiteral("gzip/binary");
    start.FileLength = socket->FileLength();
    start.Content_Range = 0;
    start.IP = source;
    start.SocketCommand = wire::kFiletransferStart;
    socket->clsSocket_SendData(start.GetHTTP_Packet(), source, false);
    ctx_.pump.DoEvents();
    if (s.Socket != socket)
        return;
    socket->SetUserName(sender);
    socket->SetRole(clsSocket::FileRole::None);
    s.CloseRequested = true;
    if (socket->FileSend() && s.Socket == socket) {
        s.FileSending = true;
        return;
    }
    const QString file = socket->FileName();
    Raise([&](clsWinSockEvents& e) { e.FileTransferComplete(source, sender, file, false, true); });
    if (s.Socket == socket)
        CloseSlot(slot);
}

void clsWinSock::OnFiletransferAbort(clsWinSockHTTP& packet, int32_t slot, const QString& source) {
    const QString sender = packet.User, file = SlotFileName(slot);
    Raise([&](clsWinSockEvents& e) { e.FileTransferComplete(source, sender, file, true, false); });
    if (ValidSlot(slot) && slots_[size_t(slot)].IsFileTransfer) {
        StopFileSlot(slot, true);
    } else {
        const int32_t transfer = FindSlotByUser(source, sender, true);
        if (ValidSlot(transfer))
            StopFileSlot(transfer, true);
    }
    WriteSocketLog(QStringLiteral("FILETRANSFER_ABORT"), slot, SocketLog::InfoEX);
}

void clsWinSock::HeartBeatFileStep(int32_t i) {
    ConnectionSlot& s = slots_[size_t(i)];
    const auto socket = s.Socket;
    if (!socket)
        return;
    const bool sending = s.FileSending;
    const int32_t result = sending ? socket->SendFile() : socket->ReciveFile();
    if (result == clsSocket::kFileMore || s.Socket != socket)
        return;
    const QString ip = s.RemoteIP, user = s.UserName, file = socket->FileName();
    s.FileSending = s.FileReceiving = false;
    const bool aborted = result == clsSocket::kFileStopped;
    const bool failed = result == clsSocket::kFileFailed;
    Raise([&](clsWinSockEvents& e) { e.FileTransferComplete(ip, user, file, aborted, failed); });
    if (failed)
        WriteSocketLog(sending ? QStringLiteral("Error beim Senden FT in Class")
                               : QStringLiteral("Error beim Empfang FT in Class"),
                       i, SocketLog::Error);
    // A sent file's connection stays until the receiver closes it.
    if (s.Socket == socket && !(sending && result == clsSocket::kFileDone))
        CloseSlot(i);
}
