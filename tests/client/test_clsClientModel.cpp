// The buddy model's list: slots, presence reports from the program and the
// server, removal, the look-ups and the relationship lists.

#include "ClientFixture.h"

#include <QLocale>

namespace {

const CommandSender Server = CommandSender::Server();

} // namespace

// An empty model still holds one record with an empty nick, so Count() is 1 both for no member and
// for one. The first member takes over that record and later ones are appended.
TEST_F(ClientTest, SlotsFillTheFreeLastSlotThenGrowAndRemovalMovesTheLast) {
    EXPECT_EQ(client.Count(), 1);
    EXPECT_EQ(Nicks(), QStringList{""});
    Listed({{"a", "1.0.0.1", 1}});
    EXPECT_EQ(Nicks(), QStringList{"a"}); // the free slot 0 was filled
    Listed({{"b", "1.0.0.2", 1}, {"c", "1.0.0.3", 1}});
    EXPECT_EQ(Nicks(), (QStringList{"a", "b", "c"}));

    // The nick is matched in any case, and -1 means that no slot is given. The record in slot 1
    // goes and c drops from slot 2 to 1, so a slot number kept from before a removal may name
    // another member or none.
    EXPECT_TRUE(client.RemoveClient("B", -1));
    EXPECT_EQ(Nicks(), (QStringList{"a", "c"})); // the third moved into the middle
    EXPECT_EQ(client.SearchClient("c", {}), 1);
    EXPECT_EQ(Take(), QStringList{"RemoveClient|b|0"});

    // With an empty nick the slot decides. Slot 0 first would move c into it, and slot 1 would no
    // longer exist.
    EXPECT_TRUE(client.RemoveClient({}, 1));
    EXPECT_TRUE(client.RemoveClient({}, 0));
    EXPECT_EQ(Nicks(), QStringList{""}); // the only record gone: one free slot 0
    EXPECT_FALSE(client.RemoveClient({}, 0));
    EXPECT_FALSE(client.RemoveClient("a", -1));
    EXPECT_EQ(Take(), (QStringList{"RemoveClient|c|0", "RemoveClient|a|0"}));
}

// The steps share one model and build on each other, so their order matters. The lists are put
// into the settings without a call of LoadClientsLists, yet the events must already show fritz as
// 1 and ugo as 2 in their last field, the relationship.
TEST_F(ClientTest, SetClientStepsAndTheirEvents) {
    local.LocalNick = "Me";
    settings.values["ClientRelationship\\Friends"] = "Fritz";
    settings.values["ClientRelationship\\Unwanted"] = "Ugo";
    struct Step {
        const char* what;
        QString nick, ip;
        int32_t state;
        QString lan;
        bool force;
        QStringList events; // without the relays
    };
    const Step steps[] = {
        {"the own nick changes nothing", "ME", "1.1.1.1", 1, "", true, {}},
        {"a stranger offline is not added", "x", "1.1.1.1", 0, "", true, {}},
        {"a stranger unknown is not added", "x", "1.1.1.1", -1, "", true, {}},
        {"a new member",
         "anna",
         "1.1.1.1",
         2,
         "10.0.0.1",
         true,
         {"NewClient|anna|1.1.1.1|2|0", "DataChange|anna|1.1.1.1|2|0"}},
        {"an empty address keeps the stored",
         "ANNA",
         "",
         3,
         "",
         true,
         {"DataChange|ANNA|1.1.1.1|3|0"}},
        {"not forced: the stored state stays",
         "anna",
         "2.2.2.2",
         5,
         "",
         false,
         {"DataChange|anna|2.2.2.2|3|0"}},
        {"-99 leaves the state", "anna", "", -99, "", true, {"DataChange|anna|2.2.2.2|3|0"}},
        {"offline removes a member", "anna", "", 0, "", true, {"RemoveClient|anna|0"}},
        {"a friend offline is added", "fritz", "", 0, "", true, {"NewClient|fritz||0|1"}},
        {"an unwanted member offline stays",
         "ugo",
         "3.3.3.3",
         0,
         "",
         true,
         {"NewClient|ugo|3.3.3.3|0|2"}},
        {"a conference member keeps -99",
         "conf",
         "",
         -99,
         "",
         false,
         {"NewClient|conf||-99|0", "DataChange|conf||-99|0"}},
    };
    for (const Step& s : steps) {
        client.SetClient(s.nick, s.ip, s.state, s.lan, s.force);
        QStringList got;
        // Changes are also relayed to other members, which logs Send lines; without this filter
        // they would mix with the events.
        for (const QString& l : Take())
            if (!l.startsWith("Send"))
                got << l;
        EXPECT_EQ(got, s.events) << s.what;
    }
    // The value -99 has two meanings: anna is no longer listed, while conf is listed with -99 as
    // the stored state. SearchClient tells the two apart.
    EXPECT_EQ(client.GetClientOnlineState("anna"), -99);
    EXPECT_EQ(client.GetClientOnlineState("FRITZ"), 0);
    EXPECT_EQ(client.GetClientRelationship("fritz", false), 1);
    EXPECT_EQ(client.GetClientOnlineState("conf"), -99);
}

TEST_F(ClientTest, FriendsAndUnwantedMembersReportedOfflineStayWithStateZero) {
    Lists("Fritz", "Ugo");
    Listed({{"Fritz", "1.0.0.1", 1}, {"Ugo", "1.0.0.2", 4}, {"Otto", "1.0.0.3", 1}});
    for (const char* nick : {"fritz", "ugo"}) {
        client.SetClient(nick, {}, 0, {}, true);
        EXPECT_EQ(client.GetClientOnlineState(nick), 0) << nick;
        // The offline report carried an empty address, which must not wipe the stored one.
        EXPECT_EQ(client.GetClientRemoteIP(nick).isEmpty(), false) << nick;
    }
    EXPECT_EQ(Take(), (QStringList{"DataChange|Fritz|1.0.0.1|0|1", "DataChange|Ugo|1.0.0.2|0|2"}));
    EXPECT_FALSE(client.RemoveClient("Fritz", -1));
    EXPECT_EQ(Nicks(), (QStringList{"Fritz", "Ugo", "Otto"}));
}

// The call with true opens a check, and the call with false closes it and removes members that no
// report confirmed in between. Lists() puts Fritz into slot 3. Removing a brings Fritz to slot 0,
// where the friend is set offline instead of removed; b then goes from slot 1, and c, moved into
// its place, goes too.
TEST_F(ClientTest, DoLoggedInCheckRemovesTheUnconfirmedAlsoFromSlotZero) {
    Listed({{"a", "1.0.0.1", 1}, {"b", "1.0.0.2", 1}, {"c", "1.0.0.3", 1}});
    Lists("Fritz");
    client.DoLoggedInCheck(true);
    client.DoLoggedInCheck(false);
    EXPECT_EQ(Nicks(), QStringList{"Fritz"});
    // Each removal moves the last record into the freed slot, examined next.
    EXPECT_EQ(Take(), (QStringList{"RemoveClient|a|0", "DataChange|Fritz||0|1", "RemoveClient|b|0",
                                   "RemoveClient|c|0"}));

    // A member that the answer confirms stays.
    Listed({{"d", "1.0.0.4", 1}, {"e", "1.0.0.5", 1}});
    // The server reported d and e before this call, but that does not count. Only e is named again
    // before the closing call, so d goes.
    client.DoLoggedInCheck(true);
    client.SetClient(Server, "e", "1.0.0.5", 1, {}, true);
    client.DoLoggedInCheck(false);
    EXPECT_EQ(Nicks(), (QStringList{"Fritz", "e"}));
}

TEST_F(ClientTest, ClearClientListLeavesOneFreeSlotAndForgetsTheOwnNick) {
    local.LocalNick = "me";
    Listed({{"a", "1.0.0.1", 1}, {"b", "1.0.0.2", 1}});
    // The members go without a RemoveClient event, so a listener hears nothing of it. LocalNick is
    // emptied too and must be set again by code that goes on using the model.
    client.ClearClientList();
    EXPECT_EQ(Nicks(), QStringList{""});
    EXPECT_TRUE(local.LocalNick.isEmpty());
    EXPECT_EQ(client.SearchClient("a", {}), -1);
    EXPECT_TRUE(Take().isEmpty());
}

TEST_F(ClientTest, SetLocalUserShowsTheOwnNodeAndAnnouncesWhenOnline) {
    local.LocalRemoteIP = "5.5.5.5";
    client.SetLocalUser({}, {}, 0); // nobody logged in: no own node
    EXPECT_TRUE(Take().isEmpty());
    Listed({{"a", "1.0.0.1", 1}});
    client.SetLocalUser("me", {}, 1);
    EXPECT_EQ(local.LocalNick, "me");
    EXPECT_EQ(local.LocalRemoteIP, "5.5.5.5");
    EXPECT_EQ(Take(),
              (QStringList{"NewClient|me|5.5.5.5|1|0",
                           "Send|USER|\\\\0|1|5.5.5.5|me|1.0.0.1|a|Message for QVLM|||1|1"}));
    // The empty nick now stands for the stored one, me, so the own node changes to state 0. No
    // Send line follows: this call does not announce the logout.
    client.SetLocalUser({}, {}, 0);
    EXPECT_EQ(Take(), QStringList{"DataChange|me|5.5.5.5|0|0"});
    EXPECT_EQ(local.LocalOnlineState, 0);
}

TEST_F(ClientTest, ResetUnknownStateOnlyLiftsStateMinusOne) {
    Listed({{"a", "1.0.0.1", 2}});
    client.SetClient("u", "1.0.0.2", 1, {}, true);
    // The member has to be listed with another state first, because a report of -1 does not add a
    // stranger.
    client.SetClient("u", {}, -1, {}, true);
    Take();
    client.ResetUnknownState("a");
    client.ResetUnknownState("nobody");
    client.ResetUnknownState("U");
    EXPECT_EQ(Take(), QStringList{"DataChange|u|1.0.0.2|1|0"});
    EXPECT_EQ(client.GetClientOnlineState("a"), 2);
}

TEST_F(ClientTest, GetSortedNamesSortsByCharacterCodesWhateverTheLocale) {
    const QLocale before;
    // Sorting by German rules would put Ärger next to a; by character code capitals come first and
    // Ä follows z. The default locale belongs to the whole process, so the old one is put back at
    // the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Listed({{"c", "1.0.0.1", 1},
            {"b", "1.0.0.2", 1},
            {"a", "1.0.0.3", 1},
            {"z", "1.0.0.4", 1},
            {"Zora", "1.0.0.5", 2},
            {"Ärger", "1.0.0.6", 7},
            {"Bob", "1.0.0.7", 1}});
    client.SetClient("conf", {}, -99, {}, false);
    QStringList names;
    // With true only online members are returned: states 2 and 7 count, but -99 does not, so conf
    // is left out.
    EXPECT_EQ(client.GetSortedNames(names, true), 7);
    EXPECT_EQ(names, (QStringList{"Bob", "Zora", "a", "b", "c", "z", "Ärger"}));
    EXPECT_EQ(client.GetSortedNames(names, false), 8);
    EXPECT_EQ(names.size(), 8);

    client.ClearClientList();
    EXPECT_EQ(client.GetSortedNames(names, true), 0);
    // With no members the result is 0, yet names holds one empty string. Go by the returned
    // number, not by the size of the list.
    EXPECT_EQ(names, QStringList{""});
    QLocale::setDefault(before);
}

TEST_F(ClientTest, GetOptimallyIPPrefersTheLanAddressBehindTheOwnPublicOne) {
    local.LocalRemoteIP = "5.5.5.5";
    client.SetClient("home", "5.5.5.5", 1, "192.168.1.7", true);
    client.SetClient("homeNoLan", "5.5.5.5", 1, {}, true);
    client.SetClient("away", "6.6.6.6", 1, "10.0.0.2", true);
    client.SetClient("noAddress", {}, 1, {}, true);
    struct Case {
        QString nick, defaultIP, expected;
    };
    const Case cases[] = {
        {"home", "", "192.168.1.7"},
        {"HOME", "9.9.9.9", "192.168.1.7"},
        {"homeNoLan", "9.9.9.9", "9.9.9.9"},
        {"homeNoLan", "", "5.5.5.5"}, // the default became the public address
        {"away", "9.9.9.9", "6.6.6.6"},
        {"noAddress", "9.9.9.9", "9.9.9.9"},
        {"stranger", "9.9.9.9", "9.9.9.9"},
        {"stranger", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.GetOptimallyIP(c.nick, c.defaultIP), c.expected)
            << c.nick.toStdString() << " " << c.defaultIP.toStdString();
}

TEST_F(ClientTest, GetDirNameReplacesTheNineCharactersOfPaths) {
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"}, {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"..", ".."},       {"Über Ärger", "Über Ärger"},
        {"", ""},
    };
    for (const auto& [nick, dir] : cases)
        EXPECT_EQ(clsClient::GetDirName(nick), dir) << nick.toStdString();
}

TEST_F(ClientTest, LookUpsByNickAndAddress) {
    Listed({{"a", "1.0.0.1", 1}, {"b", "1.0.0.1", 2}, {"c", "1.0.0.3", 0}});
    client.SetClient("d", "1.0.0.4", 1, "10.0.0.4", true);
    client.SetClient("d", {}, -1, {}, true);
    EXPECT_EQ(client.SearchClient("B", {}), 1);
    EXPECT_EQ(client.SearchClient({}, "1.0.0.1"), 0); // the first behind one address
    // Either a nick or an address is a match, and the lowest slot wins: a matches by address
    // before b is reached by nick. To look for a nick alone, pass an empty address.
    EXPECT_EQ(client.SearchClient("b", "1.0.0.1"), 0);
    EXPECT_EQ(client.SearchClient("x", "9.9.9.9"), -1);
    EXPECT_EQ(client.SearchClient({}, {}), -1);
    EXPECT_EQ(client.GetClientName("1.0.0.1", -1, false), "a");
    EXPECT_EQ(client.GetClientName({}, -1, false), ""); // an empty address names nobody
    EXPECT_EQ(client.GetClientName({}, 1, false), "b");
    EXPECT_EQ(client.GetClientName({}, 7, false), "");
    // Online members only, counted from 0; -1 does not count as online.
    EXPECT_EQ(client.GetClientName({}, 0, true), "a");
    EXPECT_EQ(client.GetClientName({}, 1, true), "b");
    EXPECT_EQ(client.GetClientName({}, 2, true), "");
    EXPECT_EQ(client.GetClientLAN_IP("D"), "10.0.0.4");
    EXPECT_EQ(client.GetClientOnlineState("d"), -1);
    EXPECT_EQ(client.GetClientOnlineState("c"), -99); // offline, so never listed
    EXPECT_EQ(client.AddressesListedFor("d"), (QStringList{"1.0.0.4", "10.0.0.4"}));
    EXPECT_EQ(client.AddressesListedFor("nobody"), QStringList());
}

TEST_F(ClientTest, RelationshipListsWithAwkwardNames) {
    struct Case {
        const char* what;
        QString friends, unwanted;
        QString nick;
        int32_t relationship;
        QString friendsAfter, unwantedAfter;
    };
    // Entries are compared whole and in any case, so removing Max leaves Maximilian. Blanks are
    // part of an entry, so the one after "Bob," does not match Max. Outer commas go, while the
    // empty entry between Bob and Max stays. A new entry takes the spelling passed in, as in
    // "Eve,max".
    const Case cases[] = {
        {"a prefix stays", "Maximilian,Max", "", "Max", 0, "Maximilian", ""},
        {"a suffix stays", "Max,Maximilian", "", "max", 0, "Maximilian", ""},
        {"any case removes", "MAX,maX,Bob", "", "Max", 0, "Bob", ""},
        {"to the blacklist", "Max,Bob", "Eve", "max", 2, "Bob", "Eve,max"},
        {"to the friends", "", "Max", "Max", 1, "Max", ""},
        {"commas tidied", ",,Bob,,Max,", ",", "Max", 1, "Bob,,Max", ""},
        {"in both lists", "Max", "Max", "Max", 1, "Max", ""},
        {"a blank belongs to the entry", "Bob, Max", "", "Max", 0, "Bob, Max", ""},
    };
    for (const Case& c : cases) {
        client.ClearClientList();
        settings.values["ClientRelationship\\Friends"] = c.friends;
        settings.values["ClientRelationship\\Unwanted"] = c.unwanted;
        // SetClientRelationship returns -1 for a nick that is not listed, so the member is added
        // first.
        client.SetClient(c.nick, "1.0.0.1", 1, {}, true);
        EXPECT_EQ(client.SetClientRelationship(c.nick, c.relationship), 0) << c.what;
        EXPECT_EQ(settings.values["ClientRelationship\\Friends"], c.friendsAfter) << c.what;
        EXPECT_EQ(settings.values["ClientRelationship\\Unwanted"], c.unwantedAfter) << c.what;
        EXPECT_EQ(client.GetClientRelationship(c.nick, false), c.relationship) << c.what;
        EXPECT_EQ(client.GetClientRelationship(c.nick, true), c.relationship) << c.what;
    }
}

TEST_F(ClientTest, RelationshipOfListsAndRecords) {
    Lists("Fritz,Both", "Ugo,Both");
    EXPECT_EQ(client.GetClientRelationship("BOTH", true), 1); // the friend list first
    EXPECT_EQ(client.GetClientRelationship("ugo", true), 2);
    EXPECT_EQ(client.GetClientRelationship("fri", true), 0);
    EXPECT_EQ(client.GetClientRelationship("stranger", false), 0);
    EXPECT_EQ(client.SetClientRelationship("stranger", 1), -1);

    // An offline friend set to no relationship leaves the tree, not the list.
    EXPECT_EQ(client.SetClientRelationship("fritz", 0), 0);
    // Both settings are written although only one changed: "Fritz,Both" becomes "Both", while
    // "Ugo,Both" stays. The refused call for the stranger wrote nothing.
    EXPECT_EQ(Take(), (QStringList{"WriteSetting|ClientRelationship|Friends|Both",
                                   "WriteSetting|ClientRelationship|Unwanted|Ugo,Both",
                                   "RemoveClient|Fritz|0"}));
    EXPECT_EQ(client.SearchClient("fritz", {}), 0);
    client.SetClient(Server, "Ugo", "1.0.0.2", 3, {}, true);
    Take();
    // Ugo is online with state 3, so the change gives a DataChange with relationship 0, where the
    // offline Fritz got a RemoveClient.
    client.SetClientRelationship("ugo", 0);
    EXPECT_EQ(Take().last(), "DataChange|Ugo|1.0.0.2|3|0");
}

TEST_F(ClientTest, PresenceReportsReadTheListsOnlyWhenLoaded) {
    Lists("Fritz");
    const int reads = settings.reads;
    for (int i = 0; i < 50; ++i)
        client.SetClient(Server, QString("m%1").arg(i), "1.0.0.1", 1, {}, true);
    EXPECT_EQ(settings.reads, reads);
    // A friend added in the settings counts from the next load.
    settings.values["ClientRelationship\\Friends"] = "Fritz,m7";
    // m7 is already listed as a stranger; loading gives the existing record relationship 1.
    client.LoadClientsLists();
    EXPECT_EQ(client.GetClientRelationship("m7", false), 1);
}

TEST_F(ClientTest, LoadClientsListsListsEveryEntry) {
    Listed({{"Fritz", "1.0.0.1", 2}});
    // Empty entries add no record. Fritz is listed already and keeps state 2, while Gabi is added
    // with state 0. Friends take their slots before unwanted members.
    Lists(",Fritz,,Gabi", "Ugo");
    EXPECT_EQ(Nicks(), (QStringList{"Fritz", "Gabi", "Ugo"}));
    EXPECT_EQ(client.GetClientOnlineState("Fritz"), 2);
    EXPECT_EQ(client.GetClientOnlineState("gabi"), 0);
    EXPECT_EQ(client.GetClientRelationship("Ugo", false), 2);
}
