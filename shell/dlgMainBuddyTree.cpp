// The main window's buddy tree: its widget as the view of the buddy tree's
// content, the buddy model's events, the pop-up menu and drag and drop
// between the groups.

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "platform/EventGuard.h"
#include "shell/App.h"
#include "shell/dlgMain.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {

// Both roles sit on column 0 of an item. Headings and members get a key and a tag; the blank rows
// between groups get neither, so their key reads as an empty string.
constexpr int KeyRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
// Handed to tvwBuddies_KeyUp instead of Qt's own key value; the two places must agree or the menu
// key does nothing.
constexpr int KeyCodeContextMenu = 93;
const QColor kOfflineText(163, 178, 203);
const QColor kHoverGroup(250, 0, 0);

// The tree widget of the main window: it leads its events to the window's
// handlers and starts drags of members by itself.
class BuddyTreeWidget : public QTreeWidget {
public:
    BuddyTreeWidget(dlgMain& form, QWidget* parent) : QTreeWidget(parent), form_(form) {
        setHeaderHidden(true);
        setRootIsDecorated(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDropIndicatorShown(false);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QTreeWidget::mouseDoubleClickEvent(event);
        GuardEvent("tvwBuddies_DblClick", [this] { form_.tvwBuddies_DblClick(); });
    }
    // The right button is reported as 2 and every other button as 1, which the handler ignores.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QTreeWidget::mouseReleaseEvent(event);
        const int button = event->button() == Qt::RightButton ? 2 : 1;
        const QPoint at = event->position().toPoint();
        GuardEvent("tvwBuddies_MouseUp", [&] { form_.tvwBuddies_MouseUp(button, at.x(), at.y()); });
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QTreeWidget::keyReleaseEvent(event);
        if (event->key() == Qt::Key_Menu)
            GuardEvent("tvwBuddies_KeyUp", [this] { form_.tvwBuddies_KeyUp(KeyCodeContextMenu); });
    }
    // Replaces Qt's own drag, which would remove the dragged row from the widget after a completed
    // move. The handler first puts the member's name into CurrentDragClient; an empty name means
    // that this row may not be dragged. Here rows change only through the model's events.
    void startDrag(Qt::DropActions) override {
        GuardEvent("tvwBuddies_OLEStartDrag", [this] { form_.tvwBuddies_OLEStartDrag(); });
        if (form_.CurrentDragClient.isEmpty())
            return;
        // Qt disposes of the drag object after the drag, and the drag owns its mime data, so
        // neither is deleted here.
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(form_.CurrentDragClient);
        drag->setMimeData(data);
        // Blocks until the drag ends, so the drag-over and drop handlers run inside this call and
        // still find CurrentDragClient. It is cleared only afterwards, also when the drag was
        // cancelled.
        drag->exec(Qt::MoveAction);
        GuardEvent("tvwBuddies_OLECompleteDrag", [this] { form_.tvwBuddies_OLECompleteDrag(); });
    }
    // Without acceptance here Qt would send neither move nor drop events for this drag.
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override {
        const QPoint at = event->position().toPoint();
        GuardEvent("tvwBuddies_OLEDragOver", [&] { form_.tvwBuddies_OLEDragOver(at.x(), at.y()); });
        event->acceptProposedAction();
    }
    // The base class is not called, because it would insert the dropped data as rows of its own,
    // and the rows would no longer match the model's indices.
    void dropEvent(QDropEvent* event) override {
        const QPoint at = event->position().toPoint();
        GuardEvent("tvwBuddies_OLEDragDrop", [&] { form_.tvwBuddies_OLEDragDrop(at.x(), at.y()); });
        event->acceptProposedAction();
    }

private:
    dlgMain& form_;
};

// Accepts null, so the result of NodeAt or currentItem can be passed straight in. An empty result
// stands for no item as well as for a blank row.
QString KeyOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, KeyRole).toString() : QString();
}

bool IsList(const QTreeWidgetItem* item) {
    return item && item->data(0, TagRole).toString() == u"List";
}

} // namespace

QTreeWidget* dlgMain::CreateBuddyTreeWidget() {
    auto* tree = new BuddyTreeWidget(*this, picDock);
    tree->setObjectName("tvwBuddies");
    return tree;
}

// A blank row precedes each group but the first, so the headings of groups 0, 1 and 2 stand at
// rows 0, 2 and 4. Valid only once GroupsBuilt has filled the tree.
QTreeWidgetItem* dlgMain::GroupItem(int group) const {
    return tvwBuddies->topLevelItem(2 * group);
}

// Compares top-level rows only; members are children of the headings and are not searched.
QTreeWidgetItem* dlgMain::Node(const QString& key) const {
    for (int i = 0; i < tvwBuddies->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvwBuddies->topLevelItem(i);
        if (KeyOf(item) == key)
            return item;
    }
    return nullptr;
}

void dlgMain::BuildBuddyTree() {
    Buddies.BuildGroups();
}

// Builds all top-level rows anew. Clearing deletes every item, so no item pointer may be kept
// across this call. The order heading, blank, heading is what GroupItem and DataChange calculate
// with.
void dlgMain::GroupsBuilt() {
    tvwBuddies->clear();
    const char* const images[BuddyTree::GroupCount] = {"LocalUser", "Friend", "Unwanted"};
    for (int g = 0; g < BuddyTree::GroupCount; ++g) {
        if (g > 0)
            new QTreeWidgetItem(tvwBuddies, QStringList{QString()});
        auto* item = new QTreeWidgetItem(tvwBuddies, QStringList{BuddyTree::GroupTitle(g)});
        item->setData(0, KeyRole, BuddyTree::GroupKey(g));
        item->setData(0, TagRole, QStringLiteral("List"));
        item->setIcon(0, imlBuddyIcons.Icon(images[g]));
    }
    GroupItem(BuddyTree::OnlineMembers)->setExpanded(true);
    GroupItem(BuddyTree::Friends)->setExpanded(true);
    GroupItem(BuddyTree::Unwanted)->setExpanded(false);
}

// The index is the member's position in the model's group. The children must stay in the model's
// order, since Removed and DataChange address them by the same index.
void dlgMain::Inserted(int group, int index, const BuddyNode& node) {
    auto* item = new QTreeWidgetItem(QStringList{node.Text});
    item->setData(0, KeyRole, node.Key);
    item->setData(0, TagRole, node.Tag);
    if (!node.Image.isEmpty())
        item->setIcon(0, imlBuddyIcons.Icon(node.Image));
    if (node.OfflineColour)
        item->setForeground(0, kOfflineText);
    // From here on the heading owns the item.
    GroupItem(group)->insertChild(index, item);
}

void dlgMain::Removed(int group, int index) {
    // takeChild hands ownership back, so the item has to be deleted here.
    delete GroupItem(group)->takeChild(index);
}

void dlgMain::CaptionChanged(int group, const QString& caption) {
    GroupItem(group)->setText(0, caption);
}

void dlgMain::NewClient(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                        int32_t Relationship) {
    app_.SyncTransportIdentity();
    Buddies.NewClient(NickName, RemoteIP, OnlineState, Relationship);
}

void dlgMain::RemoveClient(const QString& NickName, int32_t) {
    app_.SyncTransportIdentity();
    Buddies.RemoveClient(NickName);
}

void dlgMain::DataChange(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                         int32_t Relationship) {
    app_.SyncTransportIdentity();
    // The update below is a removal followed by a new insertion, which deletes the member's row
    // and with it the selection. Text and group are therefore remembered by value, not as an item
    // pointer.
    QString selectedText;
    int selectedGroup = -1;
    if (const QTreeWidgetItem* selected = SelectedNode()) {
        selectedText = selected->text(0);
        // Reverses GroupItem: a parent at row 4 gives group 2.
        selectedGroup = tvwBuddies->indexOfTopLevelItem(selected->parent()) / 2;
    }
    Buddies.RemoveClient(NickName);
    Buddies.NewClient(NickName, RemoteIP, OnlineState, Relationship);
    if (selectedGroup >= 0) {
        // The search covers only the group selected before. If the update moved the selected
        // member to another group, the index is negative and the selection is cleared.
        const int index = Buddies.FindChildByText(selectedGroup, selectedText);
        tvwBuddies->setCurrentItem(index < 0 ? nullptr : GroupItem(selectedGroup)->child(index));
    }
    if (app_.modChat)
        for (const std::shared_ptr<dlgChat>& window : app_.modChat->Windows())
            window->UpdateClientStates();
}

// Only members have a parent item, so a selected heading or blank row counts as no selection.
QTreeWidgetItem* dlgMain::SelectedNode() const {
    QTreeWidgetItem* item = tvwBuddies->currentItem();
    return item && item->parent() ? item : nullptr;
}

QString dlgMain::OwnNodeKey() const {
    return BuddyTree::NodeKey(app_.modClient.LocalNick);
}

QTreeWidgetItem* dlgMain::NodeAt(int X, int Y) const {
    return tvwBuddies->itemAt(X, Y);
}

void dlgMain::OpenChatWithSelected() {
    ConnectSelected(QStringLiteral("CHAT"));
}

void dlgMain::ConnectSelected(const QString& connectionType) {
    const QTreeWidgetItem* item = tvwBuddies->currentItem();
    if (!item || !app_.ClientManagement || !app_.ConnectionBuilder)
        return;
    const QString key = KeyOf(item);
    // Blank rows have no key, and neither the own node nor a group heading can be connected to.
    if (key.isEmpty() || key == OwnNodeKey() || BuddyTree::GroupOfKey(key) >= 0)
        return;
    const QString nick = item->text(0);
    clsClient& clients = *app_.ClientManagement;
    const int32_t state = clients.GetClientOnlineState(nick);
    // States 0 and -1 rule out a chat, but not the other connection types; for a state message the
    // menu entry's enabling makes that choice.
    if (connectionType == u"CHAT" && (state == 0 || state == -1))
        return;
    QString chatId;
    app_.ConnectionBuilder->ConnectClient(nick, clients.GetClientRemoteIP(nick),
                                          clients.GetClientLAN_IP(nick), chatId, false,
                                          connectionType, true);
}

void dlgMain::tvwBuddies_DblClick() {
    OpenChatWithSelected();
}

void dlgMain::tvwBuddies_KeyUp(int KeyCode) {
    // The position -1, -1 marks a call from the keyboard, for which the mouse pointer's place
    // means nothing.
    if (KeyCode == KeyCodeContextMenu)
        tvwBuddies_MouseUp(2, -1, -1);
}

void dlgMain::tvwBuddies_MouseUp(int Button, int X, int Y) {
    if (Button != 2)
        return;
    // Hidden first, so that an entry left visible for the previous member cannot remain for a
    // heading, a blank row or the own node.
    for (QAction* item :
         {Menu_UserPopup_AddToFriendlist, Menu_UserPopup_AddToBlacklist, Menu_UserPopup_SetNoList})
        item->setVisible(false);
    // The menu applies to the current row, not to whatever lies under X and Y; these serve only to
    // tell mouse from keyboard.
    const QTreeWidgetItem* node = tvwBuddies->currentItem();
    const QString key = KeyOf(node);
    const bool member = node && !key.isEmpty() && key != OwnNodeKey() &&
                        BuddyTree::GroupOfKey(key) < 0 && app_.ClientManagement;
    if (member) {
        clsClient& clients = *app_.ClientManagement;
        const QString nick = node->text(0);
        const int32_t state = clients.GetClientOnlineState(nick);
        const bool reachable = state != 0 && state != -1;
        Menu_UserPopup_SendMessage->setEnabled(reachable);
        // State 2 enables both entries, state 1 or 6 only sending a message, and state 0 or -1
        // neither of them.
        Menu_UserPopup_StateMessage->setEnabled(reachable && state != 1 && state != 6);
        Menu_UserPopup_MessageHistory->setEnabled(true);
        const int32_t relationship = clients.GetClientRelationship(nick, false);
        // Only changes are offered: relationship 1 shows the blacklist and no-list entries, 2 the
        // friend list and no-list entries, and 0 both lists.
        Menu_UserPopup_AddToFriendlist->setVisible(relationship == 0 || relationship == 2);
        Menu_UserPopup_AddToBlacklist->setVisible(relationship == 0 || relationship == 1);
        Menu_UserPopup_SetNoList->setVisible(relationship == 1 || relationship == 2);
    } else {
        for (QAction* item : {Menu_UserPopup_SendMessage, Menu_UserPopup_StateMessage,
                              Menu_UserPopup_MessageHistory})
            item->setEnabled(false);
    }
    const QPoint at = X == -1 || Y == -1 ? tvwBuddies->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    // popup returns at once, before the user has chosen, and places the menu so that the first
    // argument's point lies at the send entry.
    Menu_UserPopup->popup(at, Menu_UserPopup_SendMessage);
}

// Reads the current row again instead of remembering the one the menu was opened for. The
// relationship entries are not checked further here: they depend on tvwBuddies_MouseUp having
// shown them for members only.
void dlgMain::Menu_UserPopup_Click(QAction* item) {
    const QTreeWidgetItem* node = tvwBuddies->currentItem();
    if (!node || !app_.ClientManagement)
        return;
    const QString nick = node->text(0);
    clsClient& clients = *app_.ClientManagement;
    if (item == Menu_UserPopup_SendMessage)
        OpenChatWithSelected();
    else if (item == Menu_UserPopup_StateMessage)
        ConnectSelected(QStringLiteral("STATEMSG_REQUEST"));
    else if (item == Menu_UserPopup_MessageHistory && KeyOf(node) != u"Online Members")
        clients.OpenMessageHistory(nick);
    else if (item == Menu_UserPopup_AddToFriendlist)
        clients.SetClientRelationship(nick, 1);
    else if (item == Menu_UserPopup_AddToBlacklist)
        clients.SetClientRelationship(nick, 2);
    else if (item == Menu_UserPopup_SetNoList)
        clients.SetClientRelationship(nick, 0);
}

void dlgMain::tvwBuddies_OLEStartDrag() {
    const QTreeWidgetItem* node = tvwBuddies->currentItem();
    // With nobody logged in every text begins with the empty own nick.
    const bool draggable =
        node && !node->text(0).startsWith(app_.modClient.LocalNick) && !IsList(node);
    // A blank row yields an empty name, which startDrag treats as a refusal.
    CurrentDragClient = draggable ? node->text(0) : QString();
}

void dlgMain::tvwBuddies_OLEDragOver(int X, int Y) {
    // A drag that did not start in this tree has no name here and colours no heading.
    if (!CurrentDragClient.isEmpty())
        SelectHoverList(X, Y, false);
}

void dlgMain::tvwBuddies_OLEDragDrop(int X, int Y) {
    if (CurrentDragClient.isEmpty() || !app_.ClientManagement)
        return;
    // Only a drop on a heading counts; a member's row, a blank row or empty space gives a negative
    // group.
    const int group = BuddyTree::GroupOfKey(KeyOf(NodeAt(X, Y)));
    // Group numbers double as relationship values: a drop on group 2 sets the same relationship as
    // the blacklist entry of the menu.
    if (group >= 0)
        app_.ClientManagement->SetClientRelationship(CurrentDragClient, group);
}

void dlgMain::tvwBuddies_OLECompleteDrag() {
    SelectHoverList(0, 0, true);
    CurrentDragClient.clear();
}

// Resets every heading before colouring the one under the pointer, so that at most one is
// highlighted. With OnlyReset the position is not used.
void dlgMain::SelectHoverList(int X, int Y, bool OnlyReset) {
    const QColor text = tvwBuddies->palette().color(QPalette::Text);
    for (int i = 0; i < tvwBuddies->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = tvwBuddies->topLevelItem(i); IsList(item))
            item->setForeground(0, text);
    if (OnlyReset)
        return;
    if (QTreeWidgetItem* item = NodeAt(X, Y); IsList(item))
        item->setForeground(0, kHoverGroup);
}
