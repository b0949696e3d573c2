#pragma once

#include <cstdint>
#include <QString>

class clsClient;
class IChatWindowList;
class IMainToolbar;
class IOnlineStateSender;
class ISettings;
class ISystemTray;
class IWorkingDialog;

// What the own member's module reaches. Start-up fills it in as the objects
// come to exist; a piece that is missing skips its step.
struct modClientContext {
    ISettings* Settings = nullptr;
    clsClient* ClientManagement = nullptr;
    IOnlineStateSender* Connection = nullptr;
    ISystemTray* SystemTray = nullptr;
    IMainToolbar* Toolbar = nullptr;
    IChatWindowList* ChatWindows = nullptr;
    IWorkingDialog* ConnectionBuilder = nullptr;
};

// The local member: its nick, addresses, online state and state message,
// the member data folders, and the change of the own online state. The one
// place that holds the own identity; the transport reads it from here.
class modClient {
public:
    // Empty while nobody is logged in and again after the buddy tree reset.
    QString LocalNick;
    // The public address as the community server sees it.
    QString LocalRemoteIP;
    // The local end of the last login connection.
    QString LocalLanIP;
    int32_t LocalOnlineState = 0;
    QString LocalStateMessage;
    // Both end with "/".
    QString DownloadFolder;
    QString HistoryFolder;

    modClientContext Context;

    // Sets both folders and makes them (the history folder private to the
    // user); a folder that cannot be made is not reported.
    void InitClientFolders();
    // A connection attempt to the nick failed: its progress window closes
    // and the hidden private chat windows with that nick are dropped.
    void RemoveHiddenChatWindow(const QString& m_ChatNick);
    // "STATEMSG" with the own state message, online state, public address
    // and nick: the own state as a peer is told it.
    QString StateMessageLine() const;
    // The own state: buddy model, community server, tray icon and toolbar.
    void ChangeOnlineState(int32_t iOnlineState);
};
