// The set-up state machine as one table: each row puts an attempt to bob
// (or frank) into a state, lets one event happen with the sends answering
// as the row says, and reads what follows: the state, the deadline its
// timer runs for, the packets sent, the builder's events, the boxes, and the
// records and windows left.

#include "tests/setup/BuilderFixture.h"

#include <gtest/gtest.h>
#include <QPushButton>

namespace {

using F = BuilderFixture;

// The state the attempt is put in before the row's event.
enum class Given {
    // Reach does nothing for these rows, so the event makes the attempt itself and the packets of
    // its start belong to the row's expectation.
    Nothing,
    Started,       // START_CONNECTING, the direct request went out
    Relayed,       // START_CONNECTING after the relayed request
    NewConnection, // FORWARD_BROADCAST_TO_NEW
    LanRoute,      // CREATE_ROUTE_TO_LAN
    KeyAgreement,  // CONNECTED, CRYPT_SEND_BASICS went out
    Authorization, // CONNECTED, AUTHORIZATION_REQUEST went out
};

// The text names bob. A row with another target has to spell its message out, as the one for frank
// does.
const QString kFailed = "Es konnte keine Verbindung zu ''bob'' hergestellt werden.";
// The packet constants hold a line exactly as the recorder writes it: the command, then
// nick@address of the receiver. They are compared as text, so one changed blank fails the row.
const QString kDirect = "Connect for new Chat to bob@10.0.0.2";
const QString kProperties = "Message for QVLM to bob@10.0.0.2: CHAT_PROPERTIES";
const QString kBasics = "Message for QVLM to bob@10.0.0.2: CRYPT_SEND_BASICS";
// What goes out once the direct request was refused: carol and frank are each asked to reach bob.
// The order counts, because the sent packets are compared as a list.
const QStringList kBroadcast = {"ForwardBroadcast to to carol@10.0.0.3 for bob@10.0.0.2",
                                "ForwardBroadcast to to frank@10.0.0.6 for bob@10.0.0.2"};
// An event line joins its name and arguments with "|". The type CHAT is written into it, so the
// constant fits only chat attempts to bob.
const QString kCancelled = "CancelConnecting|10.0.0.2|bob|CHAT|" + kFailed;

// The direct request of bob is refused by the transport (a reset port).
bool DirectFails(const QString& command, const QString& user) {
    // Both parts have to match. The relayed request has the same command but goes to carol, so it
    // still succeeds; the broadcasts have another command. The answer holds for each repeat, so
    // the second direct request in the call-back row is refused too.
    return !(command == u"Connect for new Chat" && user == u"bob");
}

// Runs what happens at the first step of the pump's next wait.
void OnFirstSleep(F& f, std::function<void()> happens) {
    // The flag is shared because the handler outlives this function and a std::function may be
    // copied: all copies have to see the same flag.
    auto done = std::make_shared<bool>(false);
    f.pump.OnSleep = [done, happens] {
        // The flag is set before happens() runs, so a wait started inside it cannot run it a
        // second time. Later steps of the same wait find the flag set and do nothing.
        if (!std::exchange(*done, true))
            happens();
    };
}

// bob calls back during the wait, as the main window hands it on.
void CallBackOnFirstSleep(F& f, const QString& from) {
    // The handler runs later, inside Connect. By then the temporary string behind from is gone, so
    // it is copied, while f is taken by reference to reach the row's own fixture.
    OnFirstSleep(f, [&f, from] {
        // The fixture's record of the caller is set before the builder is told, so both already
        // agree when ConnectionEstablished runs.
        f.callbackIP = from;
        f.callbackUser = "bob";
        f.builder.ConnectionEstablished(from, "bob");
    });
}

// carol offers to relay during the wait.
void RelayOfferOnFirstSleep(F& f) {
    // Unlike the call-back, this tells the builder nothing. Only the two fields change, and the
    // waiting attempt has to notice them itself.
    OnFirstSleep(f, [&f] {
        f.routingIP = "10.0.0.3";
        f.routingUser = "carol";
    });
}

// Builds each state from the one before with the same calls the rows use: LanRoute goes through
// NewConnection, which goes through Started. A fault in an early step therefore shows in the rows
// of all later states as well. The packets sent on the way are recorded too, and Table clears
// them.
void Reach(F& f, Given given, const QString& type, const QString& target) {
    // Each target but frank gets bob's addresses. The rows for gina and carol start from Nothing
    // and pass their own addresses, so a new target with another Given needs its own entry here.
    const QString ip = target == u"frank" ? "10.0.0.6" : "10.0.0.2";
    // frank has no LAN address, which is what the refusal row for him depends on.
    const QString lan = target == u"frank" ? "" : "192.168.2.2";
    switch (given) {
    case Given::Nothing:
        return;
    case Given::Started:
        f.Connect(target, ip, lan, type);
        return;
    case Given::Relayed:
        // The refusal has to be in place before Connect, since only a refused direct request leads
        // to the wait in which carol's offer is taken up.
        f.sends.answer = DirectFails;
        RelayOfferOnFirstSleep(f);
        f.Connect(target, ip, lan, type);
        // Back to the default answer. Table sets nothing for Succeed, so DirectFails would
        // otherwise stay in force during the row's event.
        f.sends.answer = nullptr;
        return;
    case Given::NewConnection:
        Reach(f, Given::Started, type, target);
        f.builder.RequestRefused(target, "dave", ip);
        return;
    case Given::LanRoute:
        Reach(f, Given::NewConnection, type, target);
        // These 3000 ms are the whole deadline of FORWARD_BROADCAST_TO_NEW. Its expiry sends the
        // request for the LAN route and starts the 5 s deadline, so a LanRoute row begins with the
        // clock 3 s after the attempt's start.
        f.Advance(3000);
        return;
    case Given::KeyAgreement:
        Reach(f, Given::Started, type, target);
        // This leads to CONNECTED only for a chat. The rows with STATEMSG_REQUEST and
        // MULTICHAT_PRIMHOST show that the acceptance ends such an attempt, so KeyAgreement and
        // Authorization need the type CHAT.
        f.builder.RequestAccept(target, ip);
        return;
    case Given::Authorization:
        Reach(f, Given::KeyAgreement, type, target);
        // The answer is laid out before the call, because the question is put while Ignored runs.
        // Yes leads to the authorization request and the deadline of 120 s.
        f.ui.boxAnswers = {UiService::Yes};
        f.builder.Ignored(F::Peer(target, ip), ip, target);
        return;
    }
}

// Filled by position, so the fields have to keep their order. The last two have defaults, and a
// row that needs another type has to give the target as well.
struct Row {
    const char* name;
    Given given;
    // Called after the state is reached and the records are cleared, with the row's send results
    // already in force.
    std::function<void(F&)> event;
    // The results of the event's sends: every one succeeds, every one fails,
    // or bob's direct request fails.
    enum Sends { Succeed, Fail, DirectFail } sends;
    // The timer is the length of the deadline, not the time remaining: at 29.9 s it still reads
    // "30 s". "-" for the state means no attempt, "-" for the timer no window; "off" is a window
    // that is still open with no deadline running.
    QString state, timer;
    // Compared as whole lists, so an extra, missing or reordered entry fails the row. An empty
    // list claims that nothing of the kind happened.
    QStringList packets, events, boxes;
    // What remains, in a fixed order with blanks between: the attempt's record, its working
    // window, the chat window. Abbrechen leaves "chat:bob-" alone, an expired deadline leaves the
    // empty string.
    QString left;
    // Used by Reach and by the checks at the end, but not by the event, which names its nick
    // itself. Both have to name the same member.
    QString target = "bob";
    QString type = "CHAT";
};

// The rows are grouped by the state they start in, but each has its own fixture, so their order is
// free. The table has to stay below the text constants it copies: objects of one file are
// constructed from top to bottom.
const Row kRows[] = {
    // ---- ConnectClient ----
    {"a chat attempt starts with the direct request",
     Given::Nothing,
     [](F& f) { f.Connect("bob", "10.0.0.2", "192.168.2.2"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {kDirect},
     {},
     {},
     "attempt window chat:bob-"},
    {"an acceptance while the request is still being sent finds the chat window",
     Given::Nothing,
     [](F& f) {
         // The hook runs while a send is under way, so the acceptance arrives before Connect has
         // returned. The check of the command keeps the messages which that acceptance sends from
         // raising another one.
         f.sends.during = [&f](const QString& command, const QString&) {
             if (command == u"Connect for new Chat")
                 f.builder.RequestAccept("bob", "10.0.0.2");
         };
         f.Connect("bob", "10.0.0.2", "192.168.2.2");
     },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {kDirect, kProperties, kBasics},
     {},
     {},
     "attempt window chat:bob-"},
    {"no call-back and no relay within the wait",
     Given::Nothing,
     [](F& f) { f.Connect("bob", "10.0.0.2", "192.168.2.2"); },
     Row::DirectFail,
     "-",
     "-",
     QStringList{kDirect} + kBroadcast,
     {kCancelled},
     {},
     ""},
    {"a call-back during the wait starts the key agreement once",
     Given::Nothing,
     [](F& f) {
         // Connect contains the whole wait, so the call-back is set up before it. The key
         // agreement goes out during the wait and the direct request is repeated after it; that
         // repeat is refused as well, yet the attempt stays CONNECTED.
         CallBackOnFirstSleep(f, "10.0.0.2");
         f.Connect("bob", "10.0.0.2", "192.168.2.2");
     },
     Row::DirectFail,
     "CONNECTED",
     "30 s",
     QStringList{kDirect} + kBroadcast + QStringList{kProperties, kBasics, kDirect},
     {},
     {},
     "attempt window chat:bob-"},
    {"a call-back from an address off the attempt's path does not count",
     Given::Nothing,
     [](F& f) {
         CallBackOnFirstSleep(f, "10.0.0.9");
         f.Connect("bob", "10.0.0.2", "192.168.2.2");
     },
     Row::DirectFail,
     "-",
     "-",
     QStringList{kDirect} + kBroadcast,
     {kCancelled},
     {},
     ""},
    {"a relay offer during the wait gets the relayed request",
     Given::Nothing,
     [](F& f) {
         // The offer turns the refused attempt into a relayed one that remains in START_CONNECTING
         // with the usual 30 s.
         RelayOfferOnFirstSleep(f);
         f.Connect("bob", "10.0.0.2", "192.168.2.2");
     },
     Row::DirectFail,
     "START_CONNECTING",
     "30 s",
     QStringList{kDirect} + kBroadcast +
         QStringList{"Connect for new Chat to carol@10.0.0.3 for bob@10.0.0.2 via Forward "
                     "Message to"},
     {},
     {},
     "attempt window chat:bob-"},
    {"a second attempt for the nick in other letters does nothing",
     Given::Started,
     [](F& f) { f.Connect("BOB", "10.0.0.2", "192.168.2.2"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"a member behind the own public address is tried at its listed LAN address",
     Given::Nothing,
     [](F& f) {
         f.clients.SetClient("gina", "10.0.0.1", 1, "192.168.1.7", true);
         f.Connect("gina", "10.0.0.1", "");
     },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {"Connect for new Chat to gina@192.168.1.7"},
     {},
     {},
     "attempt window chat:gina-",
     "gina"},
    {"a member behind the own public address without a LAN address is not tried",
     Given::Nothing,
     [](F& f) { f.Connect("carol", "10.0.0.1", ""); },
     Row::Succeed,
     "-",
     "-",
     {},
     {},
     {},
     "",
     "carol"},

    // ---- START_CONNECTING ----
    {"the attempt runs at 29.9 s",
     Given::Started,
     [](F& f) { f.AdvanceTo(29900); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"the attempt ends at 30 s",
     Given::Started,
     [](F& f) { f.AdvanceTo(30000); },
     Row::Succeed,
     "-",
     "-",
     {},
     {kCancelled},
     {},
     ""},
    {"a relayed request without an answer ends 30 s after the attempt began",
     Given::Relayed,
     [](F& f) { f.AdvanceTo(30000); },
     Row::Succeed,
     "-",
     "-",
     {},
     {kCancelled},
     {},
     ""},
    {"the acceptance starts the chat session",
     Given::Started,
     [](F& f) { f.builder.RequestAccept("bob", "10.0.0.2"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {kProperties, kBasics},
     {},
     {},
     "attempt window chat:bob-"},
    {"an acceptance from an address off the attempt's path",
     Given::Started,
     [](F& f) { f.builder.RequestAccept("bob", "10.0.0.9"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"ConnectionStillAlive from another member's address",
     Given::Started,
     [](F& f) { f.builder.ConnectionEstablished("10.0.0.9", "bob"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"the refusal of the member behind the address asks it for a new connection",
     Given::Started,
     [](F& f) { f.builder.RequestRefused("bob", "dave", "10.0.0.2"); },
     Row::Succeed,
     "FORWARD_BROADCAST_TO_NEW",
     "3 s",
     {"Connect to New Con to dave@10.0.0.2 for bob@192.168.2.2"},
     {},
     {},
     "attempt window chat:bob-"},
    {"Request Refused from another member's address",
     Given::Started,
     [](F& f) { f.builder.RequestRefused("bob", "eve", "10.0.0.9"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"the new connection cannot be asked for",
     Given::Started,
     [](F& f) { f.builder.RequestRefused("bob", "dave", "10.0.0.2"); },
     Row::Fail,
     "-",
     "-",
     {"Connect to New Con to dave@10.0.0.2 for bob@192.168.2.2"},
     {},
     {"Verbindungsfehler: " + kFailed},
     ""},
    {"behind a firewall the refusing member is asked for a LAN route",
     Given::Started,
     [](F& f) {
         // Set in the event, so the attempt itself began without the firewall. The same refusal
         // now sends a routing message to dave and leaves state and deadline as they were, instead
         // of going to FORWARD_BROADCAST_TO_NEW.
         f.firewall = true;
         f.builder.RequestRefused("bob", "dave", "10.0.0.2");
     },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {"Message for QVLM to dave@10.0.0.2 for bob@192.168.2.2 via Connect LAN Host and Route"},
     {},
     {},
     "attempt window chat:bob-"},
    {"behind a firewall the LAN route cannot be asked for",
     Given::Started,
     [](F& f) {
         // A failure on this path ends with the CancelConnecting event and no box. Without the
         // firewall the failed request shows a box and raises no event.
         f.firewall = true;
         f.builder.RequestRefused("bob", "dave", "10.0.0.2");
     },
     Row::Fail,
     "-",
     "-",
     {"Message for QVLM to dave@10.0.0.2 for bob@192.168.2.2 via Connect LAN Host and Route"},
     {kCancelled},
     {},
     ""},
    {"a refusal for a target without a LAN address",
     Given::Started,
     [](F& f) { f.builder.RequestRefused("frank", "dave", "10.0.0.6"); },
     Row::Succeed,
     "-",
     "-",
     {},
     {},
     {"Verbindungsfehler - Wertefehler: Es konnte keine Verbindung zu ''frank'' hergestellt "
      "werden."},
     "",
     "frank"},
    {"CRYPT_SEND_BETA before any key agreement",
     Given::Started,
     [](F& f) { f.builder.EstablishSecureIM(F::Peer("bob", "10.0.0.2"), "10.0.0.2", 5, "bob"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"IGNORE before any key agreement",
     Given::Started,
     [](F& f) { f.builder.Ignored(F::Peer("bob", "10.0.0.2"), "10.0.0.2", "bob"); },
     Row::Succeed,
     "START_CONNECTING",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"Abbrechen ends the attempt quietly",
     Given::Started,
     [](F& f) { f.builder.WorkingDialog("bob")->cmdCancel_Click(); },
     Row::Succeed,
     "-",
     "-",
     {},
     {},
     {},
     "chat:bob-"},

    // ---- FORWARD_BROADCAST_TO_NEW ----
    {"after 3 s the route into the LAN is asked for",
     Given::NewConnection,
     [](F& f) { f.Advance(3000); },
     Row::Succeed,
     "CREATE_ROUTE_TO_LAN",
     "5 s",
     {"Connect for new Chat to dave@10.0.0.2 for bob@192.168.2.2 via Connect LAN Host and Route"},
     {},
     {},
     "attempt window chat:bob-"},
    {"after 3 s the route into the LAN cannot be asked for",
     Given::NewConnection,
     [](F& f) { f.Advance(3000); },
     Row::Fail,
     "-",
     "-",
     {"Connect for new Chat to dave@10.0.0.2 for bob@192.168.2.2 via Connect LAN Host and Route"},
     {kCancelled},
     {},
     ""},
    {"the target calls back through the member behind its address",
     Given::NewConnection,
     [](F& f) { f.builder.ConnectionEstablished("10.0.0.2", "bob"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {kProperties, kBasics},
     {},
     {},
     "attempt window chat:bob-"},

    // ---- CREATE_ROUTE_TO_LAN ----
    {"the route into the LAN gets no answer within 5 s",
     Given::LanRoute,
     [](F& f) { f.Advance(5000); },
     Row::Succeed,
     "-",
     "-",
     {},
     {kCancelled},
     {},
     ""},
    {"an acceptance over the LAN route",
     Given::LanRoute,
     [](F& f) { f.builder.RequestAccept("bob", "10.0.0.2"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {kProperties, kBasics},
     {},
     {},
     "attempt window chat:bob-"},
    {"a refusal over the LAN route starts the chat at the LAN address",
     Given::LanRoute,
     [](F& f) { f.builder.RequestRefused("bob", "dave", "10.0.0.2"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {"Message for QVLM to bob@192.168.2.2: CHAT_PROPERTIES",
      "Message for QVLM to bob@192.168.2.2: CRYPT_SEND_BASICS"},
     {},
     {},
     "attempt window chat:bob-"},
    {"a conference host reached over the LAN route",
     Given::LanRoute,
     [](F& f) { f.builder.RequestAccept("bob", "10.0.0.2"); },
     Row::Succeed,
     "-",
     "-",
     {},
     {"GotConnection|10.0.0.2|bob||MULTICHAT_PRIMHOST"},
     {},
     "",
     "bob",
     "MULTICHAT_PRIMHOST"},

    // ---- CONNECTED ----
    {"the key agreement gets no answer within 30 s",
     Given::KeyAgreement,
     [](F& f) { f.Advance(30000); },
     Row::Succeed,
     "-",
     "-",
     {},
     {kCancelled},
     {},
     ""},
    {"a second acceptance starts no second key agreement",
     Given::KeyAgreement,
     [](F& f) { f.builder.RequestAccept("bob", "10.0.0.2"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"a call-back after the acceptance changes nothing",
     Given::KeyAgreement,
     [](F& f) { f.builder.ConnectionEstablished("10.0.0.2", "bob"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"a refusal after the acceptance changes nothing",
     Given::KeyAgreement,
     [](F& f) { f.builder.RequestRefused("bob", "dave", "10.0.0.2"); },
     Row::Succeed,
     "CONNECTED",
     "30 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"a state-message request ends at the acceptance",
     Given::Started,
     [](F& f) { f.builder.RequestAccept("bob", "10.0.0.2"); },
     Row::Succeed,
     "-",
     "off",
     {},
     {"GotConnection|10.0.0.2|bob||STATEMSG_REQUEST"},
     {},
     "window",
     "bob",
     "STATEMSG_REQUEST"},
    {"the authorization is still awaited after 60 s",
     Given::Authorization,
     [](F& f) { f.Advance(60000); },
     Row::Succeed,
     "CONNECTED",
     "120 s",
     {},
     {},
     {},
     "attempt window chat:bob-"},
    {"the authorization is awaited 120 s",
     Given::Authorization,
     [](F& f) { f.Advance(120000); },
     Row::Succeed,
     "-",
     "-",
     {},
     {kCancelled},
     {},
     ""},
};

// One test walks the whole table. The checks are EXPECTs, so a failing row does not keep the later
// ones from running.
TEST(SetupStates, Table) {
    for (const Row& row : kRows) {
        // Adds the row's name to each failure below; the line number alone would be the same for
        // all rows.
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so that clock, send answers, hooks and records never carry
        // over.
        F f;
        Reach(f, row.given, row.type, row.target);
        // Drops what Reach recorded. Without this each row from Started would also list the direct
        // request among its packets.
        f.Clear();
        // Set only after Reach, since with failing sends the starting state would not be reached.
        // Succeed needs no branch: the default answer stays.
        if (row.sends == Row::Fail)
            f.sends.answer = [](const QString&, const QString&) { return false; };
        else if (row.sends == Row::DirectFail)
            f.sends.answer = DirectFails;
        row.event(f);
        EXPECT_EQ(f.State(row.target), row.state);
        EXPECT_EQ(f.Timer(row.target), row.timer);
        EXPECT_EQ(f.sends.sent, row.packets);
        EXPECT_EQ(f.events.lines, row.events);
        EXPECT_EQ(f.Boxes(), row.boxes);
        EXPECT_EQ(f.Left(row.target), row.left);
    }
}

} // namespace
