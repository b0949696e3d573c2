/*
 * Keeps the buddy list as groups indexed by relationship and reports changes to the view when
 * there is one. NewClient chooses group, picture and sorted place for a nick, RemoveClient takes
 * it out, and both finish with UpdateGroupCaptions. A group's children form two runs, online
 * before offline, with onlineRun as the border, so every insertion and removal must keep that
 * count exact.
 */
#include "shell/BuddyTree.h"

#include <algorithm>

namespace {

// Keys identify a group and are compared exactly by GroupOfKey; titles are only for display. Both
// tables must keep the same order.
const char* const kGroupKeys[BuddyTree::GroupCount] = {"Online Members", "Friends", "Unwanted"};
const char* const kGroupTitles[BuddyTree::GroupCount] = {"Online Members", "Freunde", "Blacklist"};

} // namespace

BuddyTree::BuddyTree(Context context)
    : ctx_(std::move(context)), collator_(QLocale(QLocale::German, QLocale::Germany)) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    BuildGroups();
}

int BuddyTree::GroupOfRelationship(int32_t relationship) {
    return relationship >= 0 && relationship < GroupCount ? int(relationship) : -1;
}

// The index is not checked: pass only a group from 0 to GroupCount - 1, never the -1 of a failed
// lookup.
QString BuddyTree::GroupKey(int group) {
    return QString::fromLatin1(kGroupKeys[group]);
}

QString BuddyTree::GroupTitle(int group) {
    return QString::fromLatin1(kGroupTitles[group]);
}

int BuddyTree::GroupOfKey(const QString& key) {
    for (int g = 0; g < GroupCount; ++g)
        if (key == QLatin1String(kGroupKeys[g]))
            return g;
    return -1;
}

// State 0 gives "OfflineUser" and 5 "StateBusy"; -1 has its own picture, and other values outside
// 0 to 7 give an empty name.
QString BuddyTree::StateImage(int32_t onlineState) {
    static const char* const kImages[] = {"OfflineUser",   "RemoteUser",      "StateAway",
                                          "StateLongAway", "StateBreak",      "StateBusy",
                                          "StateWantChat", "StateInformation"};
    if (onlineState == -1)
        return QStringLiteral("UnknownState");
    if (onlineState < 0 || onlineState > 7)
        return {};
    return QString::fromLatin1(kImages[onlineState]);
}

void BuddyTree::BuildGroups() {
    // The caption starts without counts, so the first UpdateGroupCaptions sees a difference and
    // reports it.
    for (int g = 0; g < GroupCount; ++g)
        groups_[g] = GroupData{{}, 0, 0, GroupTitle(g)};
    if (view_)
        view_->GroupsBuilt();
}

bool BuddyTree::Before(const QString& a, const QString& b) const {
    return collator_.compare(a, b) < 0;
}

// Searches only the run the entry belongs to. With five children and onlineRun 2, an online entry
// gets a place from 0 to 2, an offline one from 2 to 5. Among equal keys the new entry comes
// first.
int BuddyTree::SortedPosition(const GroupData& group, const QCollatorSortKey& key,
                              bool offline) const {
    const auto first = group.children.begin() + (offline ? group.onlineRun : 0);
    const auto last = offline ? group.children.end() : group.children.begin() + group.onlineRun;
    const auto at =
        std::lower_bound(first, last, key, [](const Entry& e, const QCollatorSortKey& k) {
            return e.sortKey.compare(k) < 0;
        });
    return int(at - group.children.begin());
}

void BuddyTree::NewClient(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                          int32_t Relationship) {
    const int g = GroupOfRelationship(Relationship);
    // Find looks through all groups, so a nick listed anywhere is not added again; the captions
    // are still refreshed.
    if (g >= 0 && Find(NodeKey(NickName)).group < 0) {
        BuddyNode node{NodeKey(NickName), NickName, {}, RemoteIP, false};
        // The own entry gets its own picture whatever OnlineState says, and so always joins the
        // online run.
        if (NickName.toLower() == ctx_.LocalNick().toLower()) {
            node.Text += QLatin1String(OwnSuffix);
            node.Image = QStringLiteral("LocalUser");
        } else {
            node.Image = StateImage(OnlineState);
            node.OfflineColour = OnlineState == 0;
        }
        const bool offline = node.Image == u"OfflineUser";
        GroupData& group = groups_[g];
        const int at = SortedPosition(group, collator_.sortKey(NickName), offline);
        Entry entry{node, collator_.sortKey(node.Text), offline,
                    ctx_.OnlineStateOf(node.Text) != 0};
        group.children.insert(group.children.begin() + at, std::move(entry));
        group.onlineRun += offline ? 0 : 1;
        // Read from the stored entry because the local one has been moved from. This count follows
        // OnlineStateOf, while onlineRun follows the picture, so the two can differ.
        group.countedOnline += group.children[size_t(at)].countsOnline ? 1 : 0;
        if (view_)
            view_->Inserted(g, at, node);
    }
    UpdateGroupCaptions();
}

void BuddyTree::RemoveClient(const QString& NickName) {
    const Place place = Find(NodeKey(NickName));
    if (place.group >= 0) {
        GroupData& group = groups_[place.group];
        const Entry& entry = group.children[size_t(place.index)];
        // Subtracts what the entry recorded when it was added, before erase makes the reference
        // invalid.
        group.onlineRun -= entry.offline ? 0 : 1;
        group.countedOnline -= entry.countsOnline ? 1 : 0;
        group.children.erase(group.children.begin() + place.index);
        if (view_)
            view_->Removed(place.group, place.index);
    }
    UpdateGroupCaptions();
}

int BuddyTree::FindChildByText(int group, const QString& text) const {
    const auto& children = groups_[group].children;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].node.Text == text)
            return int(i);
    return -1;
}

// Only the wanted key is lowered here, so stored keys must already be in lower case. Callers take
// a negative group as not found.
BuddyTree::Place BuddyTree::Find(const QString& key) const {
    const QString wanted = key.toLower();
    for (int g = 0; g < GroupCount; ++g) {
        const auto& children = groups_[g].children;
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].node.Key == wanted)
                return {g, int(i)};
    }
    return {};
}

void BuddyTree::UpdateGroupCaptions() {
    for (int g = 0; g < GroupCount; ++g) {
        GroupData& group = groups_[g];
        // Two counted online among five children in group 1 give "Freunde (2/5)".
        const QString caption = QStringLiteral("%1 (%2/%3)")
                                    .arg(GroupTitle(g))
                                    .arg(group.countedOnline)
                                    .arg(group.children.size());
        if (caption == group.caption)
            continue;
        group.caption = caption;
        if (view_)
            view_->CaptionChanged(g, caption);
    }
}
