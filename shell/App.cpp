/*
 * Builds the program's object graph, links its parts through raw pointers in their contexts and
 * takes it down again. The constructor links the modules that are plain members; the Create
 * methods then make the heap objects. A partner that does not exist yet is stored as null or
 * skipped, and the step that makes it fills the gap. Several steps share the parser's handlers:
 * they read the current set, change one entry and write it back. The Release methods clear
 * pointers to an object before they destroy it.
 */
#include "shell/App.h"

#include "chat/modChat.h"
#include "codeboard/DlgCodeboard.h"
#include "platform/FormRegistry.h"
#include "platform/UserPaths.h"
#include "protocol/cCreateConnection.h"
#include "protocol/clsClient.h"
#include "protocol/WinSockSender.h"
#include "shell/clsSystemTray.h"
#include "shell/dlgMain.h"
#include "shell/NotifyDialogs.h"
#include "transport/clsWinSock.h"

namespace {

// Services a caller left out get the real ones.
Services Completed(Services s) {
    // Only sound and idle get a default here. The constructor dereferences clock, pump, random and
    // ui as well, so the caller has to supply those.
    if (!s.sound)
        s.sound = std::make_unique<SoundService>();
    if (!s.idle)
        s.idle = std::make_unique<QtIdleProbe>();
    return s;
}

} // namespace

// The references bind to what the member services owns, not to the parameter, which is moved from.
// This relies on services being declared before them, since members are initialised in declaration
// order.
App::App(Services s)
    : services(Completed(std::move(s))), clock(*services.clock), pump(*services.pump),
      random(*services.random), ui(*services.ui), sound(*services.sound), idle(*services.idle),
      modMain(*this), modSettings(*this), modSound(*this) {
    modConnection.Context.ui = &ui;
    modConnection.Context.Settings = &modSettings;
    modConnection.Context.Local = &modClient;
    modConnection.Context.Server = &modMain;
    modConnection.Context.Sound = &modSound;
    modClient.Context.Settings = &modSettings;
    modClient.Context.Connection = &modConnection;
}

// Members are destroyed in reverse declaration order, which would take Codeboard before modChat.
// Releasing the chat windows here lets them sign off while the Codeboard still exists.
App::~App() {
    // The main window goes first.
    ReleaseMainWindow();
    ReleaseSystemTray();
    // The chat windows hold their registrations at the Codeboard.
    if (modChat)
        ReleaseParserAndChatWindows();
}

void App::ReleaseMainWindow() {
    // Nothing may raise an event into the window after.
    if (WinSock)
        WinSock->SetEvents(nullptr);
    if (ClientManagement)
        ClientManagement->SetEvents(nullptr);
    if (ConnectionBuilderObject) {
        ConnectionBuilderObject->SetEvents(nullptr);
        ConnectionBuilderObject->SetOwner(nullptr);
    }
    modClient.Context.Toolbar = nullptr;
    if (modChat)
        modChat->Context().Shell = nullptr;
    // The window is destroyed only after the event sinks, the builder's owner and the shell
    // pointers to it are empty.
    dlgMain.reset();
}

void App::CreateConnectionObject() {
    WinSock = std::make_shared<clsWinSock>(
        clsWinSock::Context{clock, pump, ui, modWinsock, modConnection.Crypto});
    // A second owner: the socket object lives until modConnection and every other holder have let
    // go of it.
    modConnection.WinSock = WinSock;
}

void App::CreateConnectionBuilder() {
    ConnectionBuilderObject = std::make_unique<cCreateConnection>(cCreateConnectionContext{
        clock, pump, ui, random, modSettings, modClient, modConnection, modCrypt.Keys,
        modConnection.Crypto, modMain.CallbackIP, modMain.CallbackUser, modMain.RoutingClientIP,
        modMain.RoutingClientUser, modConnection.FirewallDetected, modMain.TwipsPerPixelX,
        modMain.TwipsPerPixelY});
    // At start-up these three are not made yet, so get() gives null. CreateChatWindows and
    // CreateClientManagement set them later; a builder made after those steps gets them here.
    ConnectionBuilderObject->Context.ChatWindows = modChat.get();
    ConnectionBuilderObject->Context.ClientManagement = ClientManagement.get();
    ConnectionBuilderObject->Context.Sender = PeerSender.get();
    ConnectionBuilder = ConnectionBuilderObject.get();
    if (modChat)
        modChat->Context().ConnectionBuilder = ConnectionBuilder;
    modConnection.ConnectionBuilder = ConnectionBuilder;
    modClient.Context.ConnectionBuilder = ConnectionBuilder;
}

// Starts from an empty handler set, so a call after CreateChatWindows or CreateClientManagement
// would drop their entries. It has to follow CreateConnectionBuilder, or ConnectionSetup stays
// null.
void App::CreateParser() {
    CommandHandlers handlers;
    handlers.Peer = &modConnection;
    handlers.ConnectionSetup = ConnectionBuilder;
    handlers.KeyStore = &modCrypt.Keys;
    modConnection.Parser.SetHandlers(handlers);
}

void App::CreateChatWindows() {
    modChatContext context{&ui, &modClient, this, &modSettings, &clock};
    context.Encoding = &modConnection.Encoding;
    context.ConnectionBuilder = ConnectionBuilder;
    context.Random = &random;
    // Null until LoadCodeboard runs, which then sets this pointer in the finished chat module.
    context.Codeboard = Codeboard.get();
    context.Contacts = &modConnection;
    context.Desktop = services.desktop.get();
    modChat = std::make_unique<::modChat>(context);
    // Starting from the current set keeps the peer, connection and key handlers that CreateParser
    // installed.
    CommandHandlers handlers = modConnection.Parser.Handlers();
    handlers.Conference = modChat.get();
    modConnection.Parser.SetHandlers(handlers);
    modConnection.Context.ChatWindows = modChat.get();
    modClient.Context.ChatWindows = modChat.get();
    modDocumentView.Context.Chat = modChat.get();
    if (ConnectionBuilderObject)
        ConnectionBuilderObject->Context.ChatWindows = modChat.get();
}

// Needs the chat windows, as modChat is dereferenced below, and should follow
// CreateConnectionObject, because the sender is built from WinSock as it is now.
void App::CreateClientManagement() {
    PeerSender = std::make_unique<WinSockSender>(WinSock);
    Notices = std::make_unique<NotifyDialogs>(
        [this](const QString& user) {
            // Checked when the notice is answered, not when it is made: either object may have
            // been released in between.
            if (!ConnectionBuilder || !ClientManagement)
                return;
            QString chatId;
            ConnectionBuilder->ConnectClient(user, ClientManagement->GetClientRemoteIP(user),
                                             ClientManagement->GetClientLAN_IP(user), chatId, false,
                                             "CHAT", true);
        },
        this);
    ClientManagement = std::make_unique<clsClient>(
        clsClientContext{modClient, modSettings, *PeerSender, pump, clock, random, ui, *modChat,
                         Notices.get(), &modSound});
    modConnection.Context.ClientManagement = ClientManagement.get();
    modClient.Context.ClientManagement = ClientManagement.get();
    modChat->Context().Clients = ClientManagement.get();
    modChat->Context().Sender = PeerSender.get();
    modChat->Context().FileTransport = PeerSender.get();
    if (ConnectionBuilderObject) {
        ConnectionBuilderObject->Context.ClientManagement = ClientManagement.get();
        ConnectionBuilderObject->Context.Sender = PeerSender.get();
    }
    if (WinSock)
        WinSock->SetPeerDirectory(ClientManagement.get());
    CommandHandlers handlers = modConnection.Parser.Handlers();
    handlers.ClientList = ClientManagement.get();
    modConnection.Parser.SetHandlers(handlers);
}

// The counterpart of ReleaseMainWindow. It links only objects that exist at the time of the call,
// so it belongs after the steps that make them.
void App::ConnectMainWindow() {
    if (WinSock)
        WinSock->SetEvents(dlgMain.get());
    if (ClientManagement)
        ClientManagement->SetEvents(dlgMain.get());
    if (ConnectionBuilderObject) {
        ConnectionBuilderObject->SetEvents(dlgMain.get());
        ConnectionBuilderObject->SetOwner(dlgMain.get());
    }
    modClient.Context.Toolbar = dlgMain.get();
    if (modChat) {
        modChatContext& chats = modChat->Context();
        chats.Docking = &modFormDocking;
        chats.Shell = dlgMain.get();
        chats.TwipsPerPixelX = modMain.TwipsPerPixelX;
        chats.TwipsPerPixelY = modMain.TwipsPerPixelY;
    }
}

void App::CreateSystemTray() {
    auto tray = std::make_unique<clsSystemTray>(dlgMain->imlBuddyIcons);
    // The icon depends on the build number: 2195 still gives "Online16", 2196 gives "Online".
    tray->InitSystray(tray->OSBuild() > 2195 ? "Online" : "Online16");
    // The window is released before the tray, so a late callback must find dlgMain null and do
    // nothing.
    tray->OnCallback = [this](int32_t message) {
        if (dlgMain)
            dlgMain->picTray_MouseMove(message);
    };
    modConnection.Context.SystemTray = tray.get();
    modClient.Context.SystemTray = tray.get();
    // Moving the owner does not move the object, so the two pointers taken above remain valid.
    modMain.SystemTray = std::move(tray);
}

void App::LoadCodeboard() {
    Codeboard = std::make_unique<DlgCodeboard>(CodeExchangeContext{
        &modClient, &clock, &modSettings, &ui, &modSound, UserPaths::UserFolder()});
    // One of the program's windows: the end closes it with the others.
    FormRegistry::Instance().Add(Codeboard.get(), "DlgCodeboard", this);
    modConnection.Context.Codeboard = Codeboard.get();
    if (modChat)
        modChat->Context().Codeboard = Codeboard.get();
}

// Assigns the values as they are now; a later change in modClient reaches the transport only
// through another call.
void App::SyncTransportIdentity() {
    modWinsock.LocalNick = modClient.LocalNick;
    modWinsock.LocalRemoteIP = modClient.LocalRemoteIP;
    modWinsock.LocalLanIP = modClient.LocalLanIP;
}

void App::ReleaseConnectionBuilder() {
    modConnection.ConnectionBuilder = nullptr;
    if (modChat)
        modChat->Context().ConnectionBuilder = nullptr;
    modClient.Context.ConnectionBuilder = nullptr;
    // Clears just this entry, so the parser keeps its other handlers.
    CommandHandlers handlers = modConnection.Parser.Handlers();
    handlers.ConnectionSetup = nullptr;
    modConnection.Parser.SetHandlers(handlers);
    // Also drops a builder that was put in from outside; only ConnectionBuilderObject is owned and
    // destroyed here.
    ConnectionBuilder = nullptr;
    ConnectionBuilderObject.reset();
}

void App::ReleaseConnectionObject() {
    modConnection.WinSock.reset();
    if (WinSock) {
        // Another owner may keep the socket object alive after the reset below, so its pointers to
        // the window and the client list are emptied first.
        WinSock->SetEvents(nullptr);
        WinSock->SetPeerDirectory(nullptr);
    }
    WinSock.reset();
}

void App::ReleaseParserAndChatWindows() {
    // Empties the whole set, the client list's entry included, not just the chat windows' one.
    modConnection.Parser.SetHandlers({});
    modConnection.Context.ChatWindows = nullptr;
    modClient.Context.ChatWindows = nullptr;
    modDocumentView.Context.Chat = nullptr;
    if (ConnectionBuilderObject)
        ConnectionBuilderObject->Context.ChatWindows = nullptr;
    modChat.reset();
}

// Leaves the parser's ClientList entry and the socket's peer directory alone.
// ReleaseParserAndChatWindows and ReleaseConnectionObject clear those, so both have to run before
// this.
void App::ReleaseClientManagement() {
    modConnection.Context.ClientManagement = nullptr;
    if (modChat) {
        modChat->Context().Clients = nullptr;
        modChat->Context().Sender = nullptr;
        modChat->Context().FileTransport = nullptr;
    }
    modClient.Context.ClientManagement = nullptr;
    if (ConnectionBuilderObject) {
        ConnectionBuilderObject->Context.ClientManagement = nullptr;
        ConnectionBuilderObject->Context.Sender = nullptr;
    }
    // Reverse order of creation: the client list was given the notices and the sender, so it goes
    // before them.
    ClientManagement.reset();
    Notices.reset();
    PeerSender.reset();
}

// Works without a tray too, since clearing null pointers changes nothing.
void App::ReleaseSystemTray() {
    modConnection.Context.SystemTray = nullptr;
    modClient.Context.SystemTray = nullptr;
    modMain.SystemTray.reset();
}
