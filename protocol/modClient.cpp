/*
 * Carries changes of the local member's state to the parts of the program that show or send it,
 * prepares its folders and clears up after a failed connection attempt. The collaborators are
 * reached through Context, and each is checked before use, so the methods also work while some are
 * still absent. A state change goes first to the member data and the server, then to the tray and
 * the toolbar by way of a table.
 */
#include "protocol/modClient.h"

#include "platform/UserPaths.h"
#include "platform/VbError.h"
#include "protocol/CEncoding.h"
#include "protocol/clsClient.h"
#include "protocol/IChatWindowList.h"
#include "protocol/IMainToolbar.h"
#include "protocol/IOnlineStateSender.h"
#include "protocol/ISystemTray.h"
#include "protocol/IWorkingDialog.h"
#include "shell/common/ISettings.h"
#include "shell/common/modFileSystem.h"

#include <algorithm>
#include <QDir>

namespace {

// Makes path with its missing parents.
void MakeFolder(const QString& path) {
    if (!path.isEmpty())
        QDir().mkpath(path);
}

struct StateLook {
    int32_t state;
    const char* image;
    const char* tooltip; // nullptr: the tray stays as it is
};

// States -1 and 0 have no tooltip, so they change the toolbar picture but leave the tray alone.
const StateLook StateLooks[] = {
    {-1, "UnknownState", nullptr},
    {0, "OfflineUser", nullptr},
    {1, "RemoteUser", "Quorvel Dovadarav (online)"},
    {2, "StateAway", "Quorvel Dovadarav (abwesend)"},
    {3, "StateLongAway", "Quorvel Dovadarav (lange abwesend)"},
    {4, "StateBreak", "Quorvel Dovadarav (Pause)"},
    {5, "StateBusy", "Quorvel Dovadarav (beschäftigt)"},
    {6, "StateWantChat", "Quorvel Dovadarav (chatlustig)"},
    {7, "StateInformation", "Quorvel Dovadarav (Information)"},
};

} // namespace

void modClient::InitClientFolders() {
    // Without settings DownloadFolder keeps its former value; if that is empty, MakeFolder does
    // nothing.
    if (Context.Settings)
        DownloadFolder = Context.Settings->GetFileTransferPath();
    HistoryFolder = UserPaths::HistoryFolder();
    MakeFolder(DownloadFolder);
    // The chat histories are the user's alone.
    modFileSystem::CreatePrivateFolder(HistoryFolder);
}

// Each step goes on past a failing one.
void modClient::RemoveHiddenChatWindow(const QString& m_ChatNick) {
    // Swallows VbError alone; any other exception leaves the method and skips the remaining steps.
    const auto step = [](const auto& run) {
        try {
            run();
        } catch (const VbError&) {
        }
    };
    if (Context.ConnectionBuilder)
        step([&] { Context.ConnectionBuilder->EraseWorkingDialog(m_ChatNick); });
    if (!Context.ChatWindows)
        return;
    // Nicks are compared without regard to case. A window goes only if it is hidden and has
    // exactly one client, so visible chats and those with several members stay.
    const QString nick = m_ChatNick.toLower();
    for (const IChatWindowList::Entry& w : Context.ChatWindows->ChatWindows())
        if (w.LastChatNick.toLower() == nick && w.CountClients == 1 && !w.Visible)
            step([&] { Context.ChatWindows->RemoveChatWindow(w.ChatId); });
}

QString modClient::StateMessageLine() const {
    // The order of the values is part of the message: text, state, address, nick.
    return CEncoding::GetCommandLine(
        QStringLiteral("STATEMSG"),
        {LocalStateMessage, QString::number(LocalOnlineState), LocalRemoteIP, LocalNick});
}

void modClient::ChangeOnlineState(int32_t iOnlineState) {
    if (Context.ClientManagement)
        Context.ClientManagement->SetLocalUser({}, {}, iOnlineState);
    if (Context.Connection)
        Context.Connection->SendOnlineState(iOnlineState);
    const auto look = std::find_if(std::begin(StateLooks), std::end(StateLooks),
                                   [&](const StateLook& l) { return l.state == iOnlineState; });
    // A state missing from the table has already gone to the member data and the server; only the
    // pictures stay as they were.
    if (look == std::end(StateLooks))
        return;
    if (look->tooltip && Context.SystemTray) {
        // State 2 gives "StateAway" on builds above 2195 and "StateAway16" on 2195 or lower. The
        // toolbar takes the name without a suffix in both cases.
        const QString suffix = Context.SystemTray->OSBuild() > 2195 ? "" : "16";
        Context.SystemTray->SetTrayIconData(QString::fromUtf8(look->tooltip),
                                            QString::fromLatin1(look->image) + suffix);
    }
    if (Context.Toolbar)
        Context.Toolbar->SetStateButtonImage(QString::fromLatin1(look->image));
}
