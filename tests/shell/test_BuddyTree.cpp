/*
 * Checks how the buddy list sorts members into its groups, counts them in the captions and reports
 * changes to its view, all without a widget. The fixture stands on both sides of the tree: it
 * answers its questions about states and the own nick, and it records its view calls as text.
 * Short step strings drive it, and each puts the new state into the fixture before the tree is
 * told, because the tree asks for it back. A table covers placement and captions; single tests
 * cover the call log, node fields, collation and search.
 */
#include "shell/BuddyTree.h"

#include <gtest/gtest.h>
#include <QHash>
#include <QStringList>

namespace {

// The buddy model's states as the tree reads them, and the view's calls.
class TreeFixture : public IBuddyTreeView {
public:
    // The lambdas read the members at each call, so a test may set localNick after construction.
    // States are kept under the lower-case nick, and -99 answers for a nick without one.
    TreeFixture()
        : tree({[this](const QString& nick) { return states.value(nick.toLower(), -99); },
                [this] { return localNick; }}) {
        // Done in the body, when calls, which is declared after tree, exists too.
        tree.SetView(this);
    }

    // Applies one step: "+nick:state:relationship" (the model lists the
    // nick with that state, then raises NewClient), "-nick" (the model
    // forgets it, then RemoveClient), "~nick:state:relationship" (DataChange:
    // RemoveClient then NewClient).
    void Step(const QString& step) {
        // "+bob:1:0" becomes "bob", "1", "0"; "-nobody" has the nick alone.
        const QStringList f = step.mid(1).split(u':');
        const QString nick = f[0];
        if (step[0] == u'-') {
            states.remove(nick.toLower());
            tree.RemoveClient(nick);
            return;
        }
        // value() gives an empty string for a field left out, which reads as 0.
        const int state = f.value(1).toInt();
        const int relationship = f.value(2).toInt();
        // -99 is not stored, so the lookup falls back to it. "+guest:-99:0" thus adds a member the
        // model has no state for.
        if (state != -99)
            states.insert(nick.toLower(), state);
        // The new state is already stored here. "~amy:0:0" has to find amy among the online
        // members although her state already reads offline.
        if (step[0] == u'~')
            tree.RemoveClient(nick);
        tree.NewClient(nick, "10.0.0.1", state, relationship);
    }

    // The texts of one group's children, joined by ",".
    QString Group(int g) const {
        // Gives the order on screen, including the suffix of the own node; an empty group gives
        // "".
        QStringList texts;
        for (int i = 0; i < tree.ChildCount(g); ++i)
            texts << tree.Child(g, i).Text;
        return texts.join(u',');
    }

    void GroupsBuilt() override { calls << "built"; }
    // Group and index come before the text: "insert 1 0 bob" is bob at the top of the friends.
    void Inserted(int group, int index, const BuddyNode& node) override {
        calls << QString("insert %1 %2 %3").arg(group).arg(index).arg(node.Text);
    }
    void Removed(int group, int index) override {
        calls << QString("remove %1 %2").arg(group).arg(index);
    }
    // The group number is dropped, as the caption's own text tells the groups apart.
    void CaptionChanged(int, const QString& caption) override { calls << caption; }

    // Declared before tree, like localNick, so that both exist whenever the tree calls its
    // lambdas.
    QHash<QString, int> states;
    QString localNick;
    BuddyTree tree;
    QStringList calls;
};

// The name becomes part of the test's name, so it has to be unique and made of letters and digits
// only.
struct PlacementCase {
    const char* name;
    QStringList steps;
    const char* online; // children of "Online Members"
    const char* friends;
    const char* unwanted;
    // The counts are online members, then all members of the group.
    const char* captions; // the three captions, joined by "|"
};

class BuddyTreePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(BuddyTreePlacement, GroupsRunsAndCaptions) {
    const PlacementCase& c = GetParam();
    TreeFixture f;
    // Set for all cases, but only the one that adds "Me" meets it. That node has state 0 and still
    // counts as online.
    f.localNick = "Me";
    for (const QString& step : c.steps)
        f.Step(step);
    EXPECT_EQ(f.Group(BuddyTree::OnlineMembers), c.online);
    EXPECT_EQ(f.Group(BuddyTree::Friends), c.friends);
    EXPECT_EQ(f.Group(BuddyTree::Unwanted), c.unwanted);
    const QString captions = f.tree.Caption(0) + "|" + f.tree.Caption(1) + "|" + f.tree.Caption(2);
    EXPECT_EQ(captions, c.captions);
}

// A group is an online run followed by an offline run, each sorted by nick. In
// EveryOnlineStateIsOneRun the states 7, -1, 2 and 6 form the run b,c,d,e, and a with state 0
// follows, which gives 4/5. Relationships 0, 1 and 2 choose the group, and 5 has none. A nick
// already in the tree is refused even for another group, so the second bob changes nothing.
const PlacementCase kPlacements[] = {
    {"FirstMemberOfEmptyGroup",
     {"+bob:1:0"},
     "bob",
     "",
     "",
     "Online Members (1/1)|Freunde (0/0)|Blacklist (0/0)"},
    {"OnlineIntoOfflineOnlyGroupGoesToTop",
     {"+zed:0:1", "+yann:0:1", "+bob:2:1"},
     "",
     "bob,yann,zed",
     "",
     "Online Members (0/0)|Freunde (1/3)|Blacklist (0/0)"},
    {"OfflineIntoOnlineOnlyGroupGoesToBottom",
     {"+bob:1:0", "+carl:1:0", "+anna:0:0"},
     "bob,carl,anna",
     "",
     "",
     "Online Members (2/3)|Freunde (0/0)|Blacklist (0/0)"},
    {"CaseInsensitiveRunsOnlineFirst",
     {"+bob:1:0", "+Alice:1:0", "+carl:1:0", "+anna:0:0"},
     "Alice,bob,carl,anna",
     "",
     "",
     "Online Members (3/4)|Freunde (0/0)|Blacklist (0/0)"},
    {"GermanCollationNotCharacterCodes",
     {"+Zoe:1:0", "+Ärger:1:0", "+Anton:1:0", "+Apfel:1:0"},
     "Anton,Apfel,Ärger,Zoe",
     "",
     "",
     "Online Members (4/4)|Freunde (0/0)|Blacklist (0/0)"},
    {"EveryOnlineStateIsOneRun",
     {"+d:7:0", "+b:-1:0", "+c:2:0", "+a:0:0", "+e:6:0"},
     "b,c,d,e,a",
     "",
     "",
     "Online Members (4/5)|Freunde (0/0)|Blacklist (0/0)"},
    {"StateOneToZeroMovesToOfflineRun",
     {"+amy:1:0", "+bob:1:0", "+cid:1:0", "~amy:0:0"},
     "bob,cid,amy",
     "",
     "",
     "Online Members (2/3)|Freunde (0/0)|Blacklist (0/0)"},
    {"RelationshipChangeMovesGroup",
     {"+amy:1:0", "+bob:1:0", "~amy:1:2"},
     "bob",
     "",
     "amy",
     "Online Members (1/1)|Freunde (0/0)|Blacklist (1/1)"},
    {"OwnNodeHasSuffixAndCountsOnline",
     {"+bob:1:0", "+Me:0:0", "+al:1:0"},
     "al,bob,Me (angemeldet)",
     "",
     "",
     "Online Members (3/3)|Freunde (0/0)|Blacklist (0/0)"},
    {"ConferenceMemberWithoutStateCountsOnline",
     {"+bob:0:0", "+guest:-99:0"},
     "guest,bob",
     "",
     "",
     "Online Members (1/2)|Freunde (0/0)|Blacklist (0/0)"},
    {"RelationshipWithoutGroupAddsNothing",
     {"+bob:1:5"},
     "",
     "",
     "",
     "Online Members (0/0)|Freunde (0/0)|Blacklist (0/0)"},
    {"SecondNodeForOneKeyIsRefused",
     {"+Bob:1:0", "+bob:1:1"},
     "Bob",
     "",
     "",
     "Online Members (1/1)|Freunde (0/0)|Blacklist (0/0)"},
    {"RemoveUnknownOnlyCaptions",
     {"-nobody"},
     "",
     "",
     "",
     "Online Members (0/0)|Freunde (0/0)|Blacklist (0/0)"},
    {"RemoveIgnoresCase",
     {"+Bob:1:0", "+al:1:0", "-BOB"},
     "al",
     "",
     "",
     "Online Members (1/1)|Freunde (0/0)|Blacklist (0/0)"},
};

INSTANTIATE_TEST_SUITE_P(Table, BuddyTreePlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BuddyTree, CaptionsStartWithoutCountsAndViewSeesEveryChange) {
    TreeFixture f;
    // Gives the captions their bare texts; the counts first appear with a step.
    f.tree.BuildGroups();
    EXPECT_EQ(f.tree.Caption(BuddyTree::Friends), "Freunde");
    f.Step("+bob:1:1");
    f.Step("+al:0:1");
    f.Step("~al:3:1");
    // The first step reports all three captions, as each gains its counts; later only the changed
    // one is reported. "~al:3:1" takes al from index 1 (1/1) and puts it back at 0, before bob
    // (2/2).
    EXPECT_EQ(f.calls,
              (QStringList{"built", "insert 1 0 bob", "Online Members (0/0)", "Freunde (1/1)",
                           "Blacklist (0/0)", "insert 1 1 al", "Freunde (1/2)", "remove 1 1",
                           "Freunde (1/1)", "insert 1 0 al", "Freunde (2/2)"}));
}

TEST(BuddyTree, NodeImagesColourAndTag) {
    TreeFixture f;
    f.localNick = "me";
    const struct {
        int state;
        const char* image;
    } images[] = {{0, "OfflineUser"},
                  {1, "RemoteUser"},
                  {2, "StateAway"},
                  {3, "StateLongAway"},
                  {4, "StateBreak"},
                  {5, "StateBusy"},
                  {6, "StateWantChat"},
                  {7, "StateInformation"},
                  {-1, "UnknownState"},
                  {8, ""},
                  {-99, ""}};
    for (const auto& i : images) {
        // The offset keeps the minus sign out of the nick: -1 gives n99 and -99 gives n1.
        const QString nick = QString("n%1").arg(i.state + 100);
        f.Step(QString("+%1:%2:2").arg(nick).arg(i.state));
        const BuddyTree::Place p = f.tree.Find(BuddyTree::NodeKey(nick));
        // Stops the test here, since without a found place the index below would mean nothing.
        ASSERT_EQ(p.group, BuddyTree::Unwanted) << i.state;
        const BuddyNode& node = f.tree.Child(p.group, p.index);
        EXPECT_EQ(node.Image, i.image) << i.state;
        EXPECT_EQ(node.OfflineColour, i.state == 0) << i.state;
        EXPECT_EQ(node.Tag, "10.0.0.1");
        EXPECT_EQ(node.Key, "name" + nick);
    }
    // The others went to Unwanted, so this node is the first of group 0. "ME" matches the local
    // nick "me" in spite of its case, and state 0 does not give it the offline colour.
    f.Step("+ME:0:0");
    EXPECT_EQ(f.tree.Child(0, 0).Image, "LocalUser");
    EXPECT_EQ(f.tree.Child(0, 0).Text, "ME (angemeldet)");
    EXPECT_FALSE(f.tree.Child(0, 0).OfflineColour);
}

TEST(BuddyTree, CollationOfTheRuns) {
    TreeFixture f;
    // An umlaut sorts right after its base letter and before the next one; "10" precedes "9"
    // because digits compare as characters.
    const struct {
        const char* a;
        const char* b;
    } ordered[] = {{"A", "b"},     {"Alice", "bob"}, {"Apfel", "Äpfel"}, {"Äpfel", "Ärger"},
                   {"Ärger", "B"}, {"10", "9"},      {"_x", "a"},        {"Zed", "zz"}};
    for (const auto& o : ordered) {
        EXPECT_TRUE(f.tree.Before(o.a, o.b)) << o.a << " " << o.b;
        EXPECT_FALSE(f.tree.Before(o.b, o.a)) << o.a << " " << o.b;
    }
    // Neither comes first: nicks that differ only in case are equal to the order.
    EXPECT_FALSE(f.tree.Before("bob", "Bob"));
    EXPECT_FALSE(f.tree.Before("Bob", "bob"));
}

TEST(BuddyTree, FindChildByTextIsExact) {
    TreeFixture f;
    f.Step("+Bob:1:0");
    f.Step("+al:1:0");
    // al sorts first, so Bob is at index 1.
    EXPECT_EQ(f.tree.FindChildByText(0, "Bob"), 1);
    EXPECT_EQ(f.tree.FindChildByText(0, "bob"), -1);
    EXPECT_EQ(f.tree.FindChildByText(1, "Bob"), -1);
}

} // namespace
