// What the buddy model sends: the announcement, the broadcasts and the
// state-message request; and the per-member windows.

#include "ClientFixture.h"

namespace {

const CommandSender Server = CommandSender::Server();

} // namespace

// The expected counts are half the online members with halves rounded to the even number, raised
// to at least 2, capped at 10 and never more than are online. So 5 gives 2.5 and thus 2, 7 gives
// 3.5 and thus 4, 1 stays 1, and 300 stops at 10. A change to ordinary rounding would break the
// rows for 5, 9, 13 and 17.
TEST_F(ClientTest, TheAnnouncementReachesHalfTheOnlineMembersBetweenTwoAndTen) {
    const std::pair<int, int> cases[] = {{1, 1},   {2, 2},   {3, 2},   {4, 2},   {5, 2},  {6, 3},
                                         {7, 4},   {8, 4},   {9, 4},   {10, 5},  {11, 6}, {12, 6},
                                         {13, 6},  {14, 7},  {15, 8},  {16, 8},  {17, 8}, {18, 9},
                                         {19, 10}, {20, 10}, {25, 10}, {300, 10}};
    for (const auto& [online, reached] : cases) {
        client.ClearClientList();
        // State -1 is offline. This member has another address than the online ones, so the prefix
        // check below fails if it is ever picked.
        client.SetClient("off", "1.0.0.1", -1, {}, true);
        // The states run through 1 to 7 and start over, so being away or busy must count as online
        // just as state 1 does.
        for (int i = 0; i < online; ++i)
            client.SetClient(Server, QString("m%1").arg(i), "2.0.0.1", 1 + i % 7, {}, true);
        local.LocalLanIP = "10.0.0.1";
        // Setting up the list writes to the same log, so it is emptied here and only the lines of
        // SetLocalUser are left to look at.
        Take();
        client.SetLocalUser("me", "5.5.5.5", 3);
        const QStringList sends = Take().filter("Send|");
        QSet<QString> to;
        for (const QString& s : sends) {
            EXPECT_TRUE(s.startsWith("Send|USER|10.0.0.1|3|5.5.5.5|me|2.0.0.1|m"))
                << s.toStdString();
            EXPECT_TRUE(s.endsWith("|Message for QVLM|||1|1")) << s.toStdString();
            // Field 7, counted from 0, is the receiver's nick: Send, USER, LAN address, state,
            // remote address, own nick, receiver's address, receiver.
            to.insert(s.section(u'|', 7, 7));
        }
        // Both sizes are needed. The list gives the number of sends, while the set shrinks when a
        // member is picked twice.
        EXPECT_EQ(sends.size(), reached) << online;
        EXPECT_EQ(to.size(), reached) << online; // never one member twice
    }
}

TEST_F(ClientTest, TheAnnouncementLooksEachPickUpAgainAndEndsWhenNoneIsLeft) {
    // Five online members would normally get two sends, so a second pick is still due when the
    // first send runs the hook.
    for (int i = 0; i < 5; ++i)
        client.SetClient(Server, QString("m%1").arg(i), "2.0.0.1", 1, {}, true);
    // The first send lets events run, in which every other member leaves.
    sender.during = [&] {
        sender.during = nullptr;
        // The nicks are copied before anything is removed, because RemoveClient changes the list
        // that the index runs over.
        QStringList gone;
        for (int32_t i = 0; i < client.Count(); ++i)
            gone << client.Client(i).NickName;
        // The send is already in the log when the hook runs, so its last line names the member
        // just reached. That one stays listed, which leaves only a member who already has the
        // announcement.
        const QString first = log.lines.last().section(u'|', 7, 7);
        for (const QString& nick : gone)
            if (nick != first)
                client.RemoveClient(nick, -1);
    };
    client.SetLocalUser("me", "5.5.5.5", 1);
    // The second send is dropped, as the four members not yet reached are gone and the remaining
    // one is not asked again.
    EXPECT_EQ(log.Count("Send|"), 1);
    // Nobody online: nothing is sent.
    client.ClearClientList();
    // The list is not empty here, but its one member is offline. The lower bound of two must not
    // bring that member in.
    client.SetClient("off", "1.0.0.1", -1, {}, true);
    Take();
    client.SetLocalUser("me", "5.5.5.5", 1);
    EXPECT_EQ(log.Count("Send|"), 0);
}

TEST_F(ClientTest, BroadcastConnectedClientsSendsOnlyWhereAConnectionOrRouteExists) {
    local.LocalRemoteIP = "5.5.5.5";
    client.SetClient(Server, "a", "1.0.0.1", 1, "10.0.0.1", true);
    client.SetClient(Server, "b", "5.5.5.5", 1, "10.0.0.2", true);
    client.SetClient(Server, "c", "1.0.0.3", 1, {}, true);
    Take();
    // With nobody reachable the broadcast is silent and still returns 0.
    EXPECT_EQ(client.BroadcastConnectedClients("USER|0|5.5.5.5|me"), 0);
    EXPECT_TRUE(Take().isEmpty());
    sender.reachable = {"a", "b"};
    sender.answer = [](const QString&) { return false; }; // results are not looked at
    // Both sends are answered with false and the result is 0 all the same, unlike SendBroadcast,
    // which counts such answers. Member c is not reachable and gets no send at all.
    EXPECT_EQ(client.BroadcastConnectedClients("USER|0|5.5.5.5|me"), 0);
    EXPECT_EQ(Take(), (QStringList{"Send|USER|0|5.5.5.5|me|1.0.0.1|a|Message for QVLM|||0|1",
                                   "Send|USER|0|5.5.5.5|me|10.0.0.2|b|Message for QVLM|||0|1"}));
}

TEST_F(ClientTest, SendBroadcastAsksEveryOtherMemberWithAnAddressAndCountsFailures) {
    Lists("NoAddress");
    client.SetClient(Server, "a", "1.0.0.1", 1, {}, true);
    client.SetClient(Server, "target", "1.0.0.2", 1, {}, true);
    client.SetClient(Server, "c", "1.0.0.3", 1, {}, true);
    Take();
    // Only c refuses. The target is left out because it is the member being asked about, so a and
    // c are asked and one failure is counted.
    sender.answer = [](const QString& user) { return user != "c"; };
    EXPECT_EQ(client.SendBroadcast("ForwardBroadcast to", "1.0.0.2", "target"), 1);
    // The failed send is followed by a connection error for that member. The target's address and
    // nick travel as the parameters of the request, behind the member who is asked.
    EXPECT_EQ(Take(), (QStringList{"Send||1.0.0.1|a|ForwardBroadcast to|1.0.0.2|target|1|1",
                                   "Send||1.0.0.3|c|ForwardBroadcast to|1.0.0.2|target|1|1",
                                   "ClientConnectionError|c"}));
}

TEST_F(ClientTest, RequestOnlineStateMessageAsksAListedMember) {
    local.LocalNick = "me";
    local.LocalRemoteIP = "5.5.5.5";
    // The member shares the own remote address, so the request has to go to its LAN address.
    client.SetClient(Server, "a", "5.5.5.5", 1, "10.0.0.1", true);
    Take();
    client.RequestOnlineStateMessage("A");
    client.RequestOnlineStateMessage("nobody");
    // One line for two calls: "A" finds the member whatever the case and the send carries the
    // listed spelling "a", while an unlisted nick is passed over without an error.
    EXPECT_EQ(Take(), QStringList{"Send|STATE_MESSAGE_REQUEST|5.5.5.5|me|10.0.0.1|a|Message for "
                                  "QVLM|||1|0"});
}

TEST_F(ClientTest, OpenMessageHistoryReusesAnOpenWindowAndReplacesAClosedOne) {
    client.SetClient(Server, "a", "1.0.0.1", 1, {}, true);
    client.SetClient(Server, "b", "1.0.0.2", 1, {}, true);
    Take();
    // An unlisted nick gives -1 and opens no window, so the first window made below has number 1.
    EXPECT_EQ(client.OpenMessageHistory("nobody"), -1);
    EXPECT_EQ(client.OpenMessageHistory("A"), 0);
    EXPECT_EQ(client.OpenMessageHistory("b"), 0);
    EXPECT_EQ(Take(), (QStringList{"History.Show|1", "History.ShowMessageHistory|1|a",
                                   "History.Show|2", "History.ShowMessageHistory|2|b"}));
    // A minimised window is restored after Show, and its history is not loaded a second time.
    windows.histories[0]->minimized = true;
    EXPECT_EQ(client.OpenMessageHistory("a"), 0);
    EXPECT_EQ(Take(), (QStringList{"History.Show|1", "History.ShowNormal|1"}));
    // A window that is no longer loaded counts as closed. The next call makes a new one, number 3,
    // which has to load the history again.
    windows.histories[0]->loaded = false;
    EXPECT_EQ(client.OpenMessageHistory("a"), 0);
    EXPECT_EQ(Take(), (QStringList{"History.Show|3", "History.ShowMessageHistory|3|a"}));
}

TEST_F(ClientTest, StartFileTransferOneWindowPerMemberAtATime) {
    client.SetClient(Server, "a", "1.0.0.1", 1, {}, true);
    client.SetClient(Server, "b", "1.0.0.2", 1, {}, true);
    Take();
    // The results are -1 for a nick not in the list, -2 while that member's window is still open,
    // and 0 when a window was started.
    EXPECT_EQ(client.StartFileTransfer("nobody", "f", 10, false), -1);

    // A received offer with [WindowMode] State "0": minimised, flashing, the
    // file sound, nothing sent.
    settings.values["WindowMode\\State"] = "0";
    EXPECT_EQ(client.StartFileTransfer("A", "in.txt", 137, false), 0);
    // The window shows the nick as the caller wrote it, "A", while the address comes from the list
    // entry found regardless of case.
    EXPECT_EQ(Take(), (QStringList{"Transfer.ShowMinimized|1", "Transfer.Sending|1|0",
                                   "Transfer.FileName|1|in.txt", "Transfer.NickName|1|A",
                                   "Transfer.RemoteIP|1|1.0.0.1", "Transfer.FileLength|1|137",
                                   "Transfer.Flash|1", "Sound|GotFile"}));
    // The open window is found under "a" although it was started for "A". The refusal leaves it
    // untouched, even though this call goes in the other direction.
    EXPECT_EQ(client.StartFileTransfer("a", "again", 1, true), -2);
    EXPECT_TRUE(Take().isEmpty());

    // Another member's transfer while the first is open; then a new one for
    // the first member once its window closed.
    EXPECT_EQ(client.StartFileTransfer("b", "/home/u/out.bin", 1037, true), 0);
    // State is still "0", yet a transfer the user starts is shown normally, without flash or
    // sound. Only the sending side calls SendFile.
    EXPECT_EQ(Take(),
              (QStringList{"Transfer.Show|2", "Transfer.Sending|2|1",
                           "Transfer.FileName|2|/home/u/out.bin", "Transfer.NickName|2|b",
                           "Transfer.RemoteIP|2|1.0.0.2", "Transfer.FileLength|2|1037",
                           "SendFile|/home/u/out.bin|1.0.0.2|b|Filetransfer will starting"}));
    // Closing window 1 frees the member for a new transfer. With State "1" even a received offer
    // opens with Show instead of minimised.
    windows.transfers[0]->loaded = false;
    settings.values["WindowMode\\State"] = "1";
    EXPECT_EQ(client.StartFileTransfer("a", "in2.txt", 40, false), 0);
    EXPECT_EQ(Take().first(), "Transfer.Show|3");
}

TEST_F(ClientTest, TransferProgressGoesToTheMembersWindowOrGivesTheErrorBox) {
    client.SetClient(Server, "Anna", "1.0.0.1", 1, {}, true);
    client.SetClient(Server, "Bert", "1.0.0.2", 1, {}, true);
    client.StartFileTransfer("anna", "f", 100, true);
    Take();
    // The three spellings of the nick all lead to the window opened for "anna".
    client.ProgressFileTransfer("ANNA", 50);
    client.QuitFileTransfer("anna", false, true);
    EXPECT_EQ(Take(),
              (QStringList{"Transfer.SetTransferState|1|50", "Transfer.QuitTransfer|1|0|1"}));

    // Bert is listed but has no transfer window, and "nobody" is not listed. Both end in the error
    // box, which shows the listed spelling when there is one and otherwise the nick as given.
    client.ProgressFileTransfer("bert", 1);
    client.QuitFileTransfer("nobody", true, false);
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(ui.boxes[0].prompt, "Fehler bei Dateitransfer mit ''Bert''.");
    EXPECT_EQ(ui.boxes[0].title, "Fehler");
    EXPECT_EQ(ui.boxes[0].style, UiService::Critical);
    EXPECT_EQ(ui.boxes[1].prompt, "Fehler bei Dateitransfer mit ''nobody''.");
}
