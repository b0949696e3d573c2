#pragma once

#include <cstdint>
#include <functional>
#include <QCollator>
#include <QString>
#include <vector>

// One member node of the buddy tree.
struct BuddyNode {
    // "name" followed by the lower-cased nick.
    QString Key;
    QString Text;
    // A key of the main window's state image list; "" for none.
    QString Image;
    // The member's public address.
    QString Tag;
    // Offline members are written in grey-blue.
    bool OfflineColour = false;
};

// What the tree's widget is told: every change of the content, in order.
class IBuddyTreeView {
public:
    // The groups were built anew: three groups and two spacers, no member.
    virtual void GroupsBuilt() = 0;
    virtual void Inserted(int group, int index, const BuddyNode& node) = 0;
    virtual void Removed(int group, int index) = 0;
    virtual void CaptionChanged(int group, const QString& caption) = 0;

protected:
    ~IBuddyTreeView() = default;
};

// The buddy tree without its widget: the members in three groups by
// relationship, each group's online run before its offline run, each run in
// the order of a case-insensitive German collation, and the group captions
// with their counts. A member goes to its sorted place when it is inserted
// and is never moved otherwise; a change of state re-inserts it.
//
// The runs are kept sorted, so a new member's place is found by a binary
// search over its run, and the captions' counts are kept per group instead
// of being counted anew for each change.
class BuddyTree {
public:
    enum Group { OnlineMembers = 0, Friends = 1, Unwanted = 2 };
    static constexpr int GroupCount = 3;
    static constexpr const char* OwnSuffix = " (angemeldet)";

    struct Context {
        // The buddy model's state of a nick; -99 for one it does not list.
        std::function<int32_t(const QString& nick)> OnlineStateOf;
        // The own nick; empty while nobody is logged in.
        std::function<QString()> LocalNick;
    };

    explicit BuddyTree(Context context);

    void SetView(IBuddyTreeView* view) { view_ = view; }

    // The group of a relationship (0, 1, 2), -1 for any other.
    static int GroupOfRelationship(int32_t relationship);
    // "Online Members", "Friends", "Unwanted".
    static QString GroupKey(int group);
    // The caption before the first count: "Online Members", "Freunde", "Blacklist".
    static QString GroupTitle(int group);
    // The group whose key this is, -1 for none.
    static int GroupOfKey(const QString& key);
    // The state image of a member other than the own one; "" for none.
    static QString StateImage(int32_t onlineState);
    static QString NodeKey(const QString& nick) { return "name" + nick.toLower(); }

    // Empties the tree and builds the three groups and the spacers.
    void BuildGroups();
    // The buddy model's NewClient: the member's node at its sorted place.
    // A relationship without a group, or a nick whose node exists, adds none.
    void NewClient(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                   int32_t Relationship);
    // The buddy model's RemoveClient: the member's node, wherever it is.
    void RemoveClient(const QString& NickName);

    int ChildCount(int group) const { return int(groups_[group].children.size()); }
    const BuddyNode& Child(int group, int index) const {
        return groups_[group].children[size_t(index)].node;
    }
    // The first child of the group whose text is exactly text; -1 for none.
    int FindChildByText(int group, const QString& text) const;
    // Where the node with that key is: its group and index; group -1 for none.
    struct Place {
        int group = -1;
        int index = -1;
    };
    Place Find(const QString& key) const;
    const QString& Caption(int group) const { return groups_[group].caption; }

    // True when a and b stand in this order (the collation of the runs).
    bool Before(const QString& a, const QString& b) const;

private:
    struct Entry {
        BuddyNode node;
        QCollatorSortKey sortKey;
        bool offline;
        // The member's state was not 0 when the node was made.
        bool countsOnline;
    };
    struct GroupData {
        std::vector<Entry> children;
        // The online run is children[0, onlineRun).
        int onlineRun = 0;
        int countedOnline = 0;
        QString caption;
    };

    int SortedPosition(const GroupData& group, const QCollatorSortKey& key, bool offline) const;
    void UpdateGroupCaptions();

    Context ctx_;
    IBuddyTreeView* view_ = nullptr;
    QCollator collator_;
    GroupData groups_[GroupCount];
};
