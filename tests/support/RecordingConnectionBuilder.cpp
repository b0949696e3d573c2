/*
 * Writes calls that would build or end a connection into the list calls, one line each with the
 * arguments joined by "|", and connects nothing. ConnectClient() also hands back a chat id, while
 * ExistChatWindow() answers from chatWindows and leaves no line. The two are not linked: a
 * recorded connect adds no chat window, so a test fills chatWindows itself.
 */
#include "tests/support/RecordingConnectionBuilder.h"

namespace {
// Local to this file; a second global Flag(bool) from an included header would make the calls
// below ambiguous.
QString Flag(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

void RecordingConnectionBuilder::ConnectClient(const QString& ChatNick, const QString& RemoteIP,
                                               const QString& LAN_IP, QString& ChatId,
                                               bool HideWorkingDialog,
                                               const QString& ConnectionType, bool ShowErrors) {
    // Recorded before ChatId is filled, so a call without an id shows an empty field between
    // LAN_IP and the first flag.
    calls << QStringList{"ConnectClient",         ChatNick,       RemoteIP,        LAN_IP, ChatId,
                         Flag(HideWorkingDialog), ConnectionType, Flag(ShowErrors)}
                 .join(u'|');
    // An id passed in by the caller is kept; only an empty one is replaced.
    if (ChatId.isEmpty())
        ChatId = newChatId;
}

void RecordingConnectionBuilder::RequestAccept(const QString& strSourceUser,
                                               const QString& strSourceIP) {
    calls << "RequestAccept|" + strSourceUser + "|" + strSourceIP;
}

void RecordingConnectionBuilder::RequestRefused(const QString& strUserToConnect,
                                                const QString& strSourceUser,
                                                const QString& strSourceIP) {
    calls << "RequestRefused|" + strUserToConnect + "|" + strSourceUser + "|" + strSourceIP;
}

void RecordingConnectionBuilder::ConnectionEstablished(const QString& strRemoteIP,
                                                       const QString& strUser) {
    calls << "ConnectionEstablished|" + strRemoteIP + "|" + strUser;
}

void RecordingConnectionBuilder::ConnectingTimer(const QString& ChatNick) {
    calls << "ConnectingTimer|" + ChatNick;
}

bool RecordingConnectionBuilder::EraseWorkingDialog(const QString& Key) {
    calls << "EraseWorkingDialog|" + Key;
    return true;
}

void RecordingConnectionBuilder::QuitConnecting(const QString& ChatNick, bool RemoveWorking) {
    calls << "QuitConnecting|" + ChatNick + "|" + Flag(RemoveWorking);
}

bool RecordingConnectionBuilder::ExistChatWindow(const QString& WindowKey) const {
    return chatWindows.contains(WindowKey);
}
