// The chat window's contents: the lines, both toolbars, the input box with
// its keys, completion, smileys and drops, the file offer, the member list
// with its pop-up and drag, and the links of the chat text.

#include "chat/clsTextFormatting.h"
#include "chat/dlgChat.h"
#include "chat/IChatWindowShell.h"
#include "controls/CommonDialog.h"
#include "platform/Clock.h"
#include "platform/EventGuard.h"
#include "platform/ImageList.h"
#include "platform/UiService.h"
#include "platform/VbError.h"
#include "protocol/clsClient.h"
#include "protocol/IConnectionBuilder.h"
#include "protocol/modClient.h"
#include "shell/common/FormFlash.h"
#include "shell/common/ISettings.h"
#include "shell/common/modFileSystem.h"

#include <limits>
#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTime>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

namespace {

const QString FileTransferTitle = QStringLiteral("Dateitransfer");
// The body's indent against its header line, twips.
constexpr int32_t BodyIndent = 100;
// KeyRole holds the nick in lower case. IconRole holds the name of the icon shown, because a QIcon
// cannot be asked which picture it was made from; ItemIconKey reads it back.
constexpr int KeyRole = Qt::UserRole;
constexpr int IconRole = Qt::UserRole + 1;

// One button of the session bar. The key becomes the action's object name and the argument of
// tlbChatSession_ButtonClick; image must be one of the names in ToolbarImages, and it may differ
// from the key. The texts are UTF-8, since some of them carry umlauts.
struct SessionButton {
    const char* caption;
    const char* key;
    const char* toolTip;
    const char* image;
};
// A new row here also needs a branch in tlbChatSession_ButtonClick, which compares the keys as
// plain strings and ignores one it does not know.
const SessionButton SessionButtons[] = {
    {"Code ", "SendCode", "Code versenden", "Code"},
    {"Datei ", "FileTransfer", "Datei versenden", "FileTransfer"},
    {"Empfangen", "ShellIncomingFiles", "Ordner der empfangenen Dateien öffnen", "IncomingFolder"},
    {"Einladen", "AddConferenceClient", "Einen Kontakt zum Chat einladen", "AddClient"},
};

// One button of the format bar. There is no image field: the key serves as the picture's name too,
// so it must also stand in ToolbarImages.
struct FormatButton {
    const char* key;
    const char* toolTip;
};
const FormatButton FormatButtons[] = {
    {"Bold", "Fett (Strg + F)"},
    {"Italic", "Kusiv (Strg + K)"},
    {"Underline", "Unterstrichen (Strg + U)"},
    {"Smiley", "Smilies"},
    {"Link", "Hyperlink (Strg + H)"},
    {"WordCompletion", "Wort vervollständigen (Strg + Leer)"},
};

// The names looked up in the install manifest. Both button tables and StateIconKey refer to
// pictures by these names, so a renamed entry has to change on both sides.
const QStringList ToolbarImages = {"FileTransfer",   "Code",          "Smiley",    "Underline",
                                   "Italic",         "Bold",          "AddClient", "Link",
                                   "WordCompletion", "IncomingFolder"};
const QStringList ClientImages = {"LocalUser", "UnknownState",  "RemoteUser", "Unwanted",
                                  "Friend",    "OfflineUser",   "StateBreak", "StateLongAway",
                                  "StateAway", "StateWantChat", "StateBusy",  "StateInformation"};

// The language's Trim: blanks only.
QString TrimBlanks(const QString& text) {
    // The two ends move towards each other and stop when they meet, so a text of blanks gives an
    // empty string. For " a " from ends at 1 and to at 2, which leaves "a". Tabs and line breaks
    // count as text and stay.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.mid(from, to - from);
}

// Maps an online state to a name in ClientImages. State 1, the -99 that stands in when there is no
// client list, and other numbers without a case fall to the plain RemoteUser icon.
QString StateIconKey(int32_t state) {
    switch (state) {
    case 2:
        return QStringLiteral("StateAway");
    case 3:
        return QStringLiteral("StateLongAway");
    case 4:
        return QStringLiteral("StateBreak");
    case 5:
        return QStringLiteral("StateBusy");
    case 6:
        return QStringLiteral("StateWantChat");
    case 7:
        return QStringLiteral("StateInformation");
    default:
        return QStringLiteral("RemoteUser");
    }
}

// The member list: a drag of an entry is the member's drag to the buddy
// tree; the pointer's and the context key's events reach the form.
class ClientList : public QTreeWidget {
public:
    explicit ClientList(dlgChat& form) : QTreeWidget(&form), form_(form) {}

protected:
    // The form is told first, because exec runs its own event loop and returns when the drag is
    // over: the shell must know the dragged member while the pointer moves, and the clean-up must
    // come after the drop or the cancel. The mime data passes to the drag object, and Qt disposes
    // of the drag itself, so nothing is deleted here.
    void startDrag(Qt::DropActions) override {
        GuardEvent("dlgChat.lvwClients", [&] {
            form_.lvwClients_OLEStartDrag();
            const QTreeWidgetItem* item = currentItem();
            auto* drag = new QDrag(this);
            auto* data = new QMimeData;
            data->setText(item ? item->text(0) : QString());
            drag->setMimeData(data);
            drag->exec(Qt::MoveAction);
            form_.lvwClients_OLECompleteDrag();
        });
    }
    // The form's handler runs before the base class, so the entry under the pointer is already
    // current when Qt does its own press handling.
    void mousePressEvent(QMouseEvent* event) override {
        GuardEvent("dlgChat.lvwClients", [&] { form_.lvwClients_MouseDown(event->pos()); });
        QTreeWidget::mousePressEvent(event);
    }
    // Here the base class goes first, so the list has finished with the click before the pop-up
    // opens. The form expects button numbers: 2 for right, 1 for left and 4 for the rest.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QTreeWidget::mouseReleaseEvent(event);
        const int16_t button = event->button() == Qt::RightButton  ? 2
                               : event->button() == Qt::LeftButton ? 1
                                                                   : 4;
        GuardEvent("dlgChat.lvwClients", [&] { form_.lvwClients_MouseUp(button, event->pos()); });
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QTreeWidget::keyReleaseEvent(event);
        if (event->key() == Qt::Key_Menu)
            GuardEvent("dlgChat.lvwClients", [&] { form_.lvwClients_KeyUp(93); });
    }
    // Accepted without doing anything: the pop-up is opened by the release of the right button or
    // of the menu key. An event left unaccepted would travel on to the parent widget and could
    // bring up a second menu.
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

private:
    dlgChat& form_;
};

} // namespace

// Without a client the name is empty, so callers need no check of their own.
QString dlgChat::LocalNick() const {
    return ctx_.Client ? ctx_.Client->LocalNick : QString();
}

// --- set-up ---------------------------------------------------------------

void dlgChat::CreateToolbars() {
    // The object name is what Button() searches for, and the action's data keeps the picture's
    // name until InitToolbars has loaded the pictures and sets the icons. The key is captured by
    // value, because the loop variable is gone when a click arrives.
    tlbChatSession = new QToolBar(this);
    tlbChatSession->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const SessionButton& b : SessionButtons) {
        QAction* action = tlbChatSession->addAction(QString::fromUtf8(b.caption));
        const QString key = QString::fromLatin1(b.key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(b.toolTip));
        action->setData(QString::fromLatin1(b.image));
        connect(action, &QAction::triggered, this, [this, key] {
            GuardEvent("dlgChat.tlbChatSession", [&] { tlbChatSession_ButtonClick(key); });
        });
    }
    tlbFormat = new QToolBar(this);
    tlbFormat->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const FormatButton& b : FormatButtons) {
        const QString key = QString::fromLatin1(b.key);
        // The key is given as the action's text, but the bar's icon-only style keeps it out of
        // sight once InitToolbars has set the icon.
        QAction* action = tlbFormat->addAction(key);
        action->setObjectName(key);
        action->setToolTip(QString::fromUtf8(b.toolTip));
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] {
            GuardEvent("dlgChat.tlbFormat", [&] { tlbFormat_ButtonClick(key); });
        });
    }
}

void dlgChat::CreateMemberList() {
    auto* list = new ClientList(*this);
    lvwClients = list;
    list->setColumnCount(1);
    list->setHeaderLabels({QStringLiteral("Benutzer")});
    list->setRootIsDecorated(false);
    list->setDragEnabled(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click takes the same path as the pop-up's first entry, which is also marked as its
    // default entry below.
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
        GuardEvent("dlgChat.lvwClients", [&] { Menu_UserPopup_SendMessage_Click(); });
    });
    Menu_UserPopup = new QMenu(this);
    Menu_UserPopup_SendMessage =
        Menu_UserPopup->addAction(QStringLiteral("Private Nachricht senden"));
    Menu_UserPopup_StateMessage =
        Menu_UserPopup->addAction(QStringLiteral("Statusnachricht lesen"));
    Menu_UserPopup->addSeparator();
    Menu_UserPopup_AddToFriendlist =
        Menu_UserPopup->addAction(QStringLiteral("Zu Freundeliste hinzufügen"));
    Menu_UserPopup->setDefaultAction(Menu_UserPopup_SendMessage);
    // Connects a menu entry with a method of the form and wraps the call in the event guard. The
    // lambda inside copies the method pointer, since it outlives this function.
    const auto on = [this](QAction* action, void (dlgChat::*click)()) {
        connect(action, &QAction::triggered, this,
                [this, click] { GuardEvent("dlgChat.Menu_UserPopup", [&] { (this->*click)(); }); });
    };
    on(Menu_UserPopup_SendMessage, &dlgChat::Menu_UserPopup_SendMessage_Click);
    on(Menu_UserPopup_StateMessage, &dlgChat::Menu_UserPopup_StateMessage_Click);
    on(Menu_UserPopup_AddToFriendlist, &dlgChat::Menu_UserPopup_AddToFriendlist_Click);
    // Stays empty here; InviteMenu fills it anew before it is shown.
    Menu_AddClient = new QMenu(this);
}

// Needs the toolbars and the smiley picker to exist. It must also run before the first member is
// added, because AddMemberItem and UpdateClientStates take their icons from imlClientList.
void dlgChat::InitToolbars() {
    const QString manifest = ImageList::InstallManifest();
    imlToolbar = std::make_unique<ImageList>(
        ImageList::FromManifest(manifest, QStringLiteral("dlgChat.imlToolbar"), ToolbarImages, 16));
    imlClientList = std::make_unique<ImageList>(ImageList::FromManifest(
        manifest, QStringLiteral("dlgChat.imlClientList"), ClientImages, 16));
    for (QToolBar* bar : {tlbChatSession, tlbFormat})
        for (QAction* action : bar->actions())
            action->setIcon(imlToolbar->Icon(action->data().toString()));
    // Picker cell k stands for table entry k - 1: the filling stops at the
    // first missing picture.
    smnSelectSmiley->ClearSmilies();
    // Skipping a bad picture instead of stopping would shift the cells behind it: without the
    // picture of Smilies[1], that of Smilies[2] would land in cell 2, and SelectSmiley(2) would
    // insert the code of Smilies[1].
    for (const SmileyInfo& smiley : ctx_.Chat->Smilies) {
        if (!modFileSystem::FileExists(smiley.FileName)) {
            qDebug().noquote() << "Err Smiliefile not found, " + smiley.FileName;
            break;
        }
        try {
            smnSelectSmiley->AddSmiley(smiley.FileName);
        } catch (const VbError&) {
            qDebug().noquote() << "Err Smiliefile not readable, " + smiley.FileName;
            break;
        }
    }
}

// Searches both bars by object name and gives nullptr for an unknown key. The callers that enable
// buttons use the result unchecked, so their keys must match the tables exactly.
QAction* dlgChat::Button(const QString& Key) const {
    for (QToolBar* bar : {tlbChatSession, tlbFormat})
        for (QAction* action : bar->actions())
            if (action->objectName() == Key)
                return action;
    return nullptr;
}

// --- the session's view -----------------------------------------------------

QString dlgChat::InputText() const {
    return rtbSend->Text();
}

// The text goes first and the format after it, so the settings apply to what is typed next. The
// values come from the window's own font and palette, while ResetInputFont sets fixed ones.
void dlgChat::ClearInput() {
    rtbSend->SetText({});
    rtbSend->SetSelBold(false);
    rtbSend->SetSelItalic(false);
    rtbSend->SetSelUnderline(false);
    rtbSend->SetSelColor(palette().color(QPalette::WindowText));
    rtbSend->SetSelFontName(font().family());
    rtbSend->SetSelFontSize(font().pointSizeF());
}

void dlgChat::SetInputLocked(bool locked) {
    rtbSend->SetLocked(locked);
}

// Brings the controls in line with the connection. The file button is left alone, as it has its
// own switch in SetFileTransferEnabled, and the button for the received files works without a
// connection.
void dlgChat::SetConnectedControls(bool connected) {
    for (const char* key : {"SendCode", "AddConferenceClient"})
        Button(QString::fromLatin1(key))->setEnabled(connected);
    for (QAction* action : tlbFormat->actions())
        action->setEnabled(connected);
    cmdSend->setEnabled(connected);
    rtbSend->SetLocked(!connected);
    rtbSend->SetBackColor(palette().color(connected ? QPalette::Base : QPalette::Button));
    // SelectSmiley does not look at the lock, so an open picker is closed together with the
    // buttons.
    if (!connected)
        smnSelectSmiley->HideSmileyMenu();
}

void dlgChat::SetFileTransferEnabled(bool enabled) {
    Button(QStringLiteral("FileTransfer"))->setEnabled(enabled);
}

void dlgChat::SetStatusText(const QString& text) {
    staChat.SetText(text);
    emit StatusTextChanged(text);
}

void dlgChat::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

// Does nothing when the nick is already listed in whatever case: with "Anna" in the list, "anna"
// adds no second entry. The new item joins the list through its constructor, and the list owns it.
void dlgChat::AddMemberItem(const QString& nick) {
    if (MemberItem(nick))
        return;
    auto* item = new QTreeWidgetItem(lvwClients, {nick});
    item->setData(0, KeyRole, nick.toLower());
    item->setData(0, IconRole, QStringLiteral("RemoteUser"));
    item->setIcon(0, imlClientList->Icon(QStringLiteral("RemoteUser")));
}

// Deleting an item also takes it out of the list. An unknown nick gives a null pointer, and
// deleting that does nothing. Pointers from an earlier MemberItem call for this nick are invalid
// afterwards.
void dlgChat::RemoveMemberItem(const QString& nick) {
    delete MemberItem(nick);
}

// A linear search over the shown names that ignores case. It compares the text of column 0 and not
// KeyRole, so the text must remain the bare nick.
QTreeWidgetItem* dlgChat::MemberItem(const QString& nick) const {
    for (int i = 0; i < lvwClients->topLevelItemCount(); ++i)
        if (lvwClients->topLevelItem(i)->text(0).compare(nick, Qt::CaseInsensitive) == 0)
            return lvwClients->topLevelItem(i);
    return nullptr;
}

QString dlgChat::ItemIconKey(const QTreeWidgetItem* item) {
    return item ? item->data(0, IconRole).toString() : QString();
}

// Walks the session's members, which are numbered from 1, and renews the icon and its stored name
// together so that ItemIconKey agrees with the picture. A member without an entry in the list is
// passed over.
void dlgChat::UpdateClientStates() {
    for (int32_t i = 1; i <= CountClients(); ++i) {
        const QString nick = session_->Client(i).NickName;
        QTreeWidgetItem* item = MemberItem(nick);
        if (!item)
            continue;
        const int32_t state = ctx_.Clients ? ctx_.Clients->GetClientOnlineState(nick) : -99;
        const QString key = StateIconKey(state);
        item->setData(0, IconRole, key);
        item->setIcon(0, imlClientList->Icon(key));
    }
}

// --- IChatWindow, forwarded to the session ----------------------------------

void dlgChat::SetPrimaryHost(const QString& NickName, const QString& RemoteIP,
                             const QString& LAN_IP) {
    session_->SetPrimaryHost(NickName, RemoteIP, LAN_IP);
}

void dlgChat::SetSecondaryHost(const QString& NickName, const QString& RemoteIP,
                               const QString& LAN_IP) {
    session_->SetSecondaryHost(NickName, RemoteIP, LAN_IP);
}

int32_t dlgChat::GetConferenceClientIndex(const QString& ChatNick) const {
    return session_->GetConferenceClientIndex(ChatNick);
}

void dlgChat::AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) {
    session_->AddConferenceClient(ChatNick, RemoteIP);
}

void dlgChat::SendChatMessage(const QString& SenderClient, const QString& Text, bool MessageOk) {
    session_->SendChatMessage(SenderClient, Text, MessageOk);
}

void dlgChat::SendMessageOk(const QString& OkAnswerNick, const QString& MessageSender,
                            const QString& MessageSenderIP, bool SendToPrimaryHost) {
    session_->SendMessageOk(OkAnswerNick, MessageSender, MessageSenderIP, SendToPrimaryHost);
}

void dlgChat::SetMessageOk(const QString& ChatNick, bool Value, bool SetMessage) {
    session_->SetMessageOk(ChatNick, Value, SetMessage);
}

void dlgChat::GotRemoteTyping(const QString& NickName, bool TypingState) {
    session_->GotRemoteTyping(NickName, TypingState);
}

void dlgChat::SendRemoteTyping(const QString& TypingClient, bool TypingState) {
    session_->SendRemoteTyping(TypingClient, TypingState);
}

void dlgChat::AnnounceClientState(const QString& strUser, const QString& strRemoteIP,
                                  bool IsConnected, bool SendSecondaryHost) {
    // The session works on these copies, so whatever it does to the two strings does not reach the
    // caller.
    QString user = strUser;
    QString address = strRemoteIP;
    session_->AnnounceClientState(user, address, IsConnected, SendSecondaryHost);
}

void dlgChat::ErrorSendingMessage(bool ResetMsgOk) {
    session_->ErrorSendingMessage(ResetMsgOk);
}

void dlgChat::SendChatProperties(const QString& User) {
    session_->SendChatProperties(User);
}

void dlgChat::SendChatClients(const QString& User, const QString& RemoteIP) {
    session_->SendChatClients(User, RemoteIP);
}

// --- lines ------------------------------------------------------------------

void dlgChat::AddChatMessage(const QString& UserName, const QString& Text, const QString& SendTime,
                             bool SystemMessage) {
    // The other overload writes into text and time, so they are copies. They must not be const:
    // with const strings the call below would pick this overload again and recurse without end.
    QString text = Text;
    QString time = SendTime;
    AddChatMessage(UserName, text, time, SystemMessage);
}

// Writes one line to the history and to the chat box. Text and SendTime are changed for the
// caller: an empty time is filled in, and Text ends with a line break afterwards. The history gets
// the text first, before that line break is added.
void dlgChat::AddChatMessage(const QString& UserName, QString& Text, QString& SendTime,
                             bool SystemMessage) {
    static const QString LineBreak = QStringLiteral("\r\n");
    // Just an empty time is replaced, in the form 09:05; a time that was passed in is shown as it
    // came. The context's clock goes before the system time.
    if (SendTime.isEmpty())
        SendTime = (ctx_.clock ? ctx_.clock->Now().time() : QTime::currentTime())
                       .toString(QStringLiteral("hh:mm"));
    // The comparison is exact, including case. It decides the name's colour, the history entry and
    // whether the window may flash.
    const bool own = UserName == LocalNick();
    if (SystemMessage) {
        session_->WriteHistoryForClients(Text, QStringLiteral("System"), SendTime);
    } else if (!own) {
        session_->WriteHistoryForClients(Text, UserName, SendTime);
        // A message that has arrived ends the typing notice.
        session_->GotRemoteTyping({}, false);
    } else {
        session_->WriteHistoryForClients(Text, QStringLiteral("Local"), SendTime);
    }
    const modChat& chat = *ctx_.Chat;
    // The formatter gets start as a variable and may move it, so lineStart keeps the place where
    // this line began for the signal at the end.
    int32_t start = rtbText->TextLength();
    const int32_t lineStart = start;
    {
        // The line is laid out and drawn once, when it is complete.
        const RichTextBox::Update update(*rtbText);
        // SetSelText replaces the current selection. The caret therefore goes to the end before an
        // insert; otherwise text the reader has marked would be overwritten.
        const auto toEnd = [this] { rtbText->SetSelStart(rtbText->TextLength()); };
        // A system line is a single bold block at the left margin, with neither time nor name; the
        // parameters UserName and SendTime go to the signal alone.
        if (SystemMessage) {
            if (!Text.endsWith(LineBreak))
                Text += LineBreak;
            toEnd();
            rtbText->SetSelBold(true);
            rtbText->SetSelColor(chat.ColorSystemText);
            rtbText->SetSelIndent(0);
            rtbText->SetSelText(Text);
        } else {
            toEnd();
            rtbText->SetSelBold(true);
            rtbText->SetSelColor(own ? chat.ColorLocalName : chat.ColorRemoteName);
            // Gives a header such as "09:05 Anna:" on a line of its own, with the body below it.
            rtbText->SetSelText(SendTime + u' ' + UserName + u':' + LineBreak);
            if (!Text.endsWith(LineBreak))
                Text += LineBreak;
            toEnd();
            rtbText->SetSelBold(false);
            rtbText->SetSelColor(chat.ColorMessageText);
            rtbText->SetSelIndent(BodyIndent);
            rtbText->SetSelText(Text);
            // The indent is set back so that the next header starts at the margin again.
            rtbText->SetSelIndent(0);
        }
        // The three steps work on the new line alone, not on the whole chat. The text length for
        // the links is asked after the tag step, so a change of length made there is taken into
        // account.
        formatter_->TagHighLight(*rtbText, start);
        formatter_->LinkHighLight(*rtbText, start + 1, rtbText->TextLength());
        formatter_->SetSmilies(*rtbText, start);
        toEnd();
    }
    // This stands outside the block on purpose: the update has ended by then, so the box scrolls
    // with the finished line in place.
    rtbText->SetSelStart(rtbText->TextLength());
    rtbText->ensureCursorVisible();
    // Flashing is for a peer's message while the window is in the background; the user's own lines
    // and system lines do not ask for attention.
    if (!SystemMessage && !own && !windowActive_)
        FlashForm(this, tmrFlashForm, true);
    // Listeners get the text with its closing line break and the time as shown, plus the range the
    // line takes up after formatting.
    emit LineAdded(UserName, Text, SendTime, SystemMessage, lineStart, rtbText->TextLength());
}

// --- toolbars ---------------------------------------------------------------

void dlgChat::tlbChatSession_ButtonClick(const QString& Key) {
    if ((Key == u"SendCode" || Key == u"FileTransfer") && !Connected())
        return;
    if (Key == u"SendCode") {
        // The members' nicks are joined to one string, for example "Anna;Bert". Members are
        // numbered from 1.
        QStringList receivers;
        for (int32_t i = 1; i <= CountClients(); ++i)
            receivers << session_->Client(i).NickName;
        if (ctx_.Shell)
            ctx_.Shell->EditNewCode(InputText(), {}, receivers.join(u';'));
        rtbSend->SetText({});
    } else if (Key == u"FileTransfer") {
        OfferFile();
    } else if (Key == u"AddConferenceClient") {
        InviteMenu();
    } else if (Key == u"ShellIncomingFiles" && ctx_.Settings) {
        // Through the desktop's handler of folders; a failure shows nothing.
        QDesktopServices::openUrl(QUrl::fromLocalFile(ctx_.Settings->GetFileTransferPath()));
    }
}

// The session supplies the nicks, and the menu is rebuilt at each click, because who can be
// invited changes over time. With nobody to invite, a message appears instead of an empty menu.
void dlgChat::InviteMenu() {
    const QStringList nicks = session_->BuildInviteMenu();
    if (nicks.isEmpty()) {
        ctx_.Ui->MsgBox(
            QStringLiteral("Es sind keine Kontakte online, die eingeladen werden können."),
            UiService::Exclamation, QStringLiteral("Kontakt einladen"));
        return;
    }
    Menu_AddClient->clear();
    for (const QString& nick : nicks) {
        // Qt takes a single & in a menu text as the mark of a shortcut letter, so it is doubled
        // for display: "R&B" becomes "R&&B" and reads as R&B. The lambda keeps the unchanged nick
        // for the invitation.
        QAction* item =
            Menu_AddClient->addAction(QString(nick).replace(u'&', QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, nick] {
            GuardEvent("dlgChat.Menu_AddClient", [&] { session_->Invite(nick); });
        });
    }
    const QWidget* button =
        tlbChatSession->widgetForAction(Button(QStringLiteral("AddConferenceClient")));
    // One pixel below the button. If the bar has no widget for the action, the menu opens at the
    // bar's top left corner.
    const QPoint corner = button ? button->geometry().bottomLeft() + QPoint(0, 1) : QPoint();
    // popup returns at once and the choice arrives later as a signal, which is why the menu is a
    // member and not a local object.
    Menu_AddClient->popup(tlbChatSession->mapToGlobal(corner));
}

// Runs the action for a format key, from the toolbar or from rtbSend_KeyDown. The lock is checked
// here because the method changes the text of the input box.
void dlgChat::tlbFormat_ButtonClick(const QString& Key) {
    if (rtbSend->Locked())
        return;
    const QString t1 = formatter_->TagStartChar();
    const QString t2 = formatter_->TagEndChar();
    if (Key == u"Bold" || Key == u"Italic" || Key == u"Underline") {
        // The tag is the key's first letter in lower case: with [ and ] as the tag characters,
        // Bold puts [b] before the selection and [/b] behind it.
        const QString tag = Key.left(1).toLower();
        InsertAroundSelection(t1 + tag + t2, t1 + u'/' + tag + t2);
    } else if (Key == u"Link") {
        const QString opening = t1 + QStringLiteral("link url=\"");
        // The position is read before the insert, as the caret moves with it. Afterwards it is set
        // between the two quotes, ready for the address: with a one-character start tag the
        // opening part is 11 long, so an insert at 5 leaves the caret at 16.
        const int32_t at = rtbSend->SelStart();
        InsertAroundSelection(opening + u'"' + t2, t1 + QStringLiteral("/link") + t2);
        rtbSend->SetSelStart(at + int32_t(opening.size()));
    } else if (Key == u"Smiley") {
        const QWidget* button = tlbFormat->widgetForAction(Button(Key));
        const QRect r = button ? button->geometry() : QRect();
        // The position is relative to the format bar and converted from pixels to twips: the
        // button's left edge, and its height so that the picker opens beneath it.
        smnSelectSmiley->ShowSmileyMenu(Twips(r.left(), false), Twips(r.height(), true), tlbFormat);
    } else if (Key == u"WordCompletion") {
        // Plays the key press Ctrl and blank, so the button and the keyboard share one path and
        // one CompletionIndex. Variables are needed because the handler takes its arguments by
        // reference and sets them to 0.
        int16_t keyCode = 32;
        int16_t shift = 2;
        rtbSend_KeyDown(keyCode, shift);
    }
}

// The marked text stays between the two tags. With nothing marked, the tags are inserted next to
// each other at the caret.
void dlgChat::InsertAroundSelection(const QString& open, const QString& close) {
    rtbSend->SetSelText(open + rtbSend->SelText() + close);
}

// Cells count from 1 and the table from 0, so cell 1 inserts the code of Smilies[0]. A number
// outside the table is ignored.
void dlgChat::SelectSmiley(int16_t Index) {
    GuardEvent("dlgChat.smnSelectSmiley", [&] {
        if (Index >= 1 && Index <= modChat::SmileyCount)
            rtbSend->SetSelText(ctx_.Chat->Smilies[Index - 1].Code);
    });
}

// --- input box ----------------------------------------------------------------

void dlgChat::cmdSend_Click() {
    // Sending waits until the session reports the messages as done; until then the text stays
    // where it is. Trimming just decides whether there is something to send: a text of blanks is
    // held back, but a real one goes out with its blanks. The focus returns to the box in either
    // case.
    const bool allOk = session_->AllMessagesOk();
    const QString text = InputText();
    if (!TrimBlanks(text).isEmpty() && allOk) {
        SendChatMessage(LocalNick(), text, true);
        ResetInputFont();
    }
    rtbSend->setFocus();
}

// Fixed values for the text typed after a message sent with the button, so that bold or colour
// from the last one does not carry over.
void dlgChat::ResetInputFont() {
    rtbSend->SetSelFontName(QStringLiteral("Tahoma"));
    rtbSend->SetSelFontSize(8);
    rtbSend->SetSelBold(false);
    rtbSend->SetSelItalic(false);
    rtbSend->SetSelUnderline(false);
    rtbSend->SetSelStrikeThru(false);
    rtbSend->SetSelColor(Qt::black);
}

// Enter sends the message. The key is set to 0 before the checks, so it puts no line break into
// the box even when nothing is sent. Other keys pass unchanged.
void dlgChat::rtbSend_KeyPress(int16_t& KeyAscii) {
    if (KeyAscii != 13)
        return;
    KeyAscii = 0;
    const bool allOk = session_->AllMessagesOk();
    const QString text = InputText();
    if (!text.isEmpty() && Connected() && allOk)
        SendChatMessage(LocalNick(), text, true);
}

// Handles the shortcuts of the input box. Setting KeyCode to 0 marks the key as used, so the box
// does not act on it as well. Shift must be exactly 2, meaning Ctrl alone; with a second modifier
// held, the shortcuts do not apply.
void dlgChat::rtbSend_KeyDown(int16_t& KeyCode, int16_t& Shift) {
    if (rtbSend->Locked())
        return;
    const bool ctrl = Shift == 2;
    if (KeyCode == 32 && ctrl) {
        WordCompletion();
        KeyCode = 0;
        Shift = 0;
        return;
    }
    // Another key ends the cycling through the completions, as the word may have changed. Pressing
    // Ctrl itself (17) does not, so the user can let go of Ctrl and press it again between two
    // suggestions.
    if (!(KeyCode == 17 && ctrl))
        CompletionIndex = 0;
    if (!ctrl)
        return;
    // The codes are the letters F, K, U and H, as named in the buttons' tooltips.
    const char* button = KeyCode == 70   ? "Bold"
                         : KeyCode == 75 ? "Italic"
                         : KeyCode == 85 ? "Underline"
                         : KeyCode == 72 ? "Link"
                                         : nullptr;
    if (!button)
        return;
    tlbFormat_ButtonClick(QString::fromLatin1(button));
    KeyCode = 0;
}

// The first call gathers the candidates for the word at the caret; further calls swap the word
// just inserted for the next candidate. Candidates stand at 1 to count in CompletionWords, slot 0
// is not offered, and CompletionIndex names the one to insert next, with 0 meaning that no cycle
// is running.
void dlgChat::WordCompletion() {
    int32_t wordStart = 0;
    int32_t wordEnd = 0;
    if (CompletionIndex == 0) {
        formatter_->GetWordCompletion(rtbText->Text(), InputText(), rtbSend->SelStart(),
                                      CompletionWords, wordStart, wordEnd);
        CompletionIndex = 1;
    } else {
        wordStart = formatter_->GetSelWordStart(InputText(), rtbSend->SelStart());
        // The word in the box is the one inserted last, and its length tells how much to replace.
        // If the index has wrapped round to 1, that was the last word of the list; otherwise it is
        // the one before the index.
        const QString& previous =
            CompletionIndex == 1 ? CompletionWords.last() : CompletionWords[CompletionIndex - 1];
        wordEnd = wordStart + int32_t(previous.size());
    }
    const int32_t count = int32_t(CompletionWords.size()) - 1;
    if (count < 1)
        return;
    // The whole word is selected and then replaced, so a suggestion does not get appended to the
    // letters already typed.
    rtbSend->SetSelStart(wordStart);
    rtbSend->SetSelLength(wordEnd - wordStart);
    rtbSend->SetSelText(CompletionWords[CompletionIndex]);
    // Moves on and wraps: with three candidates the index goes 1, 2, 3 and back to 1; with one it
    // stays at 1.
    CompletionIndex = CompletionIndex % count + 1;
}

// --- files --------------------------------------------------------------------

void dlgChat::DropFiles(const QStringList& paths) {
    if (CountClients() > 1 || paths.isEmpty())
        return;
    const QString& path = paths.front();
    if (!modFileSystem::FileExists(path))
        return;
    static const QStringList Sources = {"bas", "frm", "cls", "ctl"};
    // A file with one of these endings, in whatever case, is read into the input box and replaces
    // its content; it is not offered as a transfer.
    if (Sources.contains(modFileSystem::GetFileExtension(path), Qt::CaseInsensitive)) {
        rtbSend->SetText(modChat::ReadFileText(path));
        return;
    }
    if (CountClients() == 1)
        OfferToFirstMember(path);
}

void dlgChat::OfferFile() {
    if (CountClients() >= 2) {
        ctx_.Ui->MsgBox(QStringLiteral("Im Multiuserchat ist kein Dateitransfer möglich."),
                        UiService::Exclamation, FileTransferTitle);
        return;
    }
    try {
        CommonDialog cdlSelectFile(*ctx_.Ui);
        // Makes the dialog throw a VbError on cancel, which leads to the catch below and skips the
        // offer.
        cdlSelectFile.CancelError = true;
        cdlSelectFile.FileName.clear();
        cdlSelectFile.Filter = QStringLiteral("Alle Dateien (*.*)|*.*");
        cdlSelectFile.DialogTitle = QStringLiteral("Datei senden");
        const QString path = cdlSelectFile.ShowOpen();
        // The members are counted again here, since one may have left while the dialog was open,
        // and the offer needs a member number 1.
        if (modFileSystem::FileExists(path) && CountClients() >= 1)
            OfferToFirstMember(path);
    } catch (const VbError&) {
        // Cancelled, or the dialog failed: no offer.
    }
}

void dlgChat::OfferToFirstMember(const QString& path) {
    if (!ctx_.Clients)
        return;
    // The offer's length field is a 32-bit whole number.
    const qint64 length = QFileInfo(path).size() + 37;
    if (length > std::numeric_limits<int32_t>::max())
        return;
    const QString nick = session_->Client(1).NickName;
    // The result -2 leads to the message that a transfer with this member is already running;
    // other results end here silently.
    if (ctx_.Clients->StartFileTransfer(nick, path, int32_t(length), true) != -2)
        return;
    ctx_.Ui->MsgBox(QStringLiteral("Es läuft bereits ein Transfer mit ''") + nick +
                        QStringLiteral("''.\r\nSie können immer nur einen Transfer durchführen."),
                    UiService::Exclamation, FileTransferTitle);
}

// --- member list --------------------------------------------------------------

void dlgChat::lvwClients_MouseDown(QPoint point) {
    if (QTreeWidgetItem* item = lvwClients->itemAt(point))
        lvwClients->setCurrentItem(item);
}

void dlgChat::lvwClients_MouseUp(int16_t Button, QPoint point) {
    // The point is relative to the list's viewport, which lies below the header, so it is mapped
    // from there and not from the list itself.
    if (Button == 2)
        ShowUserPopup(lvwClients->viewport()->mapToGlobal(point));
}

void dlgChat::lvwClients_KeyUp(int16_t KeyCode) {
    // The menu key has no pointer position, so the pop-up opens at the list's top left corner.
    if (KeyCode == 93)
        ShowUserPopup(lvwClients->mapToGlobal(QPoint(0, 0)));
}

namespace {

// Asks for the selection and not for the current item, because an entry can be current without
// being selected. The list allows a single selection, so the first item is the one.
QTreeWidgetItem* Selected(const QTreeWidget* list) {
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.front();
}

} // namespace

// Sets the entries for the selected member and shows the menu; without a selection no menu
// appears. popup does not wait for the choice, so the click handlers read the selection again.
void dlgChat::ShowUserPopup(QPoint globalPos) {
    const QTreeWidgetItem* item = Selected(lvwClients);
    if (!item)
        return;
    const QString nick = item->text(0);
    Menu_UserPopup_SendMessage->setEnabled(true);
    // Relationship 1 is what Menu_UserPopup_AddToFriendlist_Click sets, so the entry is greyed for
    // a member who already has it.
    Menu_UserPopup_AddToFriendlist->setEnabled(
        !ctx_.Clients || ctx_.Clients->GetClientRelationship(nick, false) != 1);
    const int32_t state = ctx_.Clients ? ctx_.Clients->GetClientOnlineState(nick) : -99;
    // States 1 and 6 offer no state message to read. Without a client list the state is -99 and
    // the entry stays enabled.
    Menu_UserPopup_StateMessage->setEnabled(state != 1 && state != 6);
    Menu_UserPopup->popup(globalPos);
}

void dlgChat::Menu_UserPopup_SendMessage_Click() {
    ConnectSelected(QStringLiteral("CHAT"));
}

void dlgChat::Menu_UserPopup_StateMessage_Click() {
    ConnectSelected(QStringLiteral("STATEMSG_REQUEST"));
}

// Shared by both message entries of the pop-up, which differ just in the connection type. It does
// nothing without a selection, a connection builder or a client list.
void dlgChat::ConnectSelected(const QString& ConnectionType) {
    const QTreeWidgetItem* item = Selected(lvwClients);
    if (!item || !ctx_.ConnectionBuilder || !ctx_.Clients)
        return;
    const QString nick = item->text(0);
    // A new chat id is made for the attempt.
    QString chatId;
    ctx_.ConnectionBuilder->ConnectClient(nick, ctx_.Clients->GetClientRemoteIP(nick),
                                          ctx_.Clients->GetClientLAN_IP(nick), chatId, false,
                                          ConnectionType, true);
}

void dlgChat::Menu_UserPopup_AddToFriendlist_Click() {
    if (const QTreeWidgetItem* item = Selected(lvwClients); item && ctx_.Clients)
        ctx_.Clients->SetClientRelationship(item->text(0), 1);
}

// Runs before the drag starts and gives the shell the name of the dragged member. Without a
// selection, and for the local user's own entry, the name passed is empty.
void dlgChat::lvwClients_OLEStartDrag() {
    if (!ctx_.Shell)
        return;
    const QTreeWidgetItem* item = Selected(lvwClients);
    const bool other = item && !item->text(0).startsWith(LocalNick(), Qt::CaseSensitive);
    ctx_.Shell->SetCurrentDragClient(other ? item->text(0) : QString());
}

// Runs when the drag has ended, whether by a drop or a cancel, so the shell does not keep the name
// of an earlier drag.
void dlgChat::lvwClients_OLECompleteDrag() {
    if (!ctx_.Shell)
        return;
    ctx_.Shell->ResetHoverList();
    ctx_.Shell->SetCurrentDragClient({});
}

// --- links ----------------------------------------------------------------------

void dlgChat::rtbText_MouseMove(int32_t X, int32_t Y) {
    if (formatter_->IsLinkHover(*rtbText, X, Y)) {
        rtbText->SetMousePointer(99);
        // The address is the peer's text: shown as text, never as markup.
        rtbText->setToolTip(QStringLiteral("<qt>") + formatter_->SelLink().toHtmlEscaped() +
                            QStringLiteral("</qt>"));
        return;
    }
    rtbText->SetMousePointer(0);
    // This runs at each move of the pointer beside a link, so the tooltip is touched just when
    // there is one to remove.
    if (!rtbText->toolTip().isEmpty())
        rtbText->setToolTip({});
}

void dlgChat::rtbText_MouseUp(int16_t Button, int32_t X, int32_t Y) {
    if (Button != 1)
        return;
    // The link is looked up again at the point of release, because the pointer may have moved
    // since the last move event; SelLink is read after this test has said yes.
    if (!formatter_->IsLinkHover(*rtbText, X, Y)) {
        rtbText->SetMousePointer(0);
        return;
    }
    rtbText->SetMousePointer(99);
    OpenLink(formatter_->SelLink());
}

void dlgChat::OpenLink(const QString& Link) {
    // Only http, https, ftp and mailto addresses leave the program.
    const QUrl url = clsTextFormatting::OpenableUrl(Link);
    // An address that is not passed on comes back as an empty URL, and the click then has no
    // effect and shows no message.
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}
