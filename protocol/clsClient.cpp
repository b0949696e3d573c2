/*
 * Holds the list of known members in memory and keeps windows, peers and the stored relationship
 * lists in step with it. Both SetClient overloads end in Apply, which merges a report into a
 * record, raises events and relays a changed state to connected members. Records lie in slots_,
 * while index_ maps each upper-case nick to its slot, so both must change together. Handlers and
 * sends may change the list while they run, so code that goes on afterwards works on copies or
 * looks the nick up again. Relationship 1 means the friends list, 2 the unwanted list and 0
 * neither.
 */
#include "protocol/clsClient.h"

#include "platform/Clock.h"
#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "platform/UiService.h"
#include "platform/vb.h"
#include "protocol/CEncoding.h"
#include "protocol/IClientWindows.h"
#include "protocol/IEventSound.h"
#include "protocol/INotifyDialog.h"
#include "protocol/IPacketSender.h"
#include "protocol/modClient.h"
#include "shell/common/ISettings.h"

#include <algorithm>

namespace {

// Goes out as the fourth argument with single command lines; SendBroadcast puts its own data in
// that place instead.
const QString MessageCommand = QStringLiteral("Message for QVLM");
const QString ListSection = QStringLiteral("ClientRelationship");
const QString FriendsKey = QStringLiteral("Friends");
const QString UnwantedKey = QStringLiteral("Unwanted");

QString Upper(const QString& text) {
    return text.toUpper();
}

// Folds case the same way as the keys of index_ and the list sets, so two nicks equal here also
// share one record there.
bool SameText(const QString& a, const QString& b) {
    return Upper(a) == Upper(b);
}

// States 0 (offline) and -1 (unknown) do not count as online.
bool Online(int32_t state) {
    // Other values pass, -99 included, so a caller that must leave out -99 has to test for it
    // itself.
    return state != 0 && state != -1;
}

// The states a member may be in for a third member's line to move it.
bool Present(int32_t state) {
    // Narrower than Online: 8 or -99 passes there but is refused here.
    return state >= 1 && state <= 7;
}

// Splitting an empty list gives one empty entry; skipping it keeps the set empty.
QSet<QString> UpperEntries(const QString& list) {
    QSet<QString> entries;
    for (const QString& entry : list.split(u','))
        if (!entry.isEmpty())
            entries.insert(Upper(entry));
    return entries;
}

// The list without the entries equal to nick, then nick appended when add
// is set; ",," becomes "," once from left to right and one leading and one
// trailing "," are cut, as the lists have always been stored.
QString ChangedList(const QString& list, const QString& nick, bool add) {
    // Adding "Bert" to an empty list gives ",Bert" and, after the leading cut, "Bert". Adding
    // "bert" to "Bert,Anna" gives "Anna,bert": the old spelling goes and the new one stands last,
    // so a nick is not listed twice.
    QStringList kept;
    for (const QString& entry : list.split(u','))
        if (!SameText(entry, nick) || entry.isEmpty())
            kept << entry;
    QString result = kept.join(u',');
    if (add)
        result += u',' + nick;
    result.replace(QStringLiteral(",,"), QStringLiteral(","));
    if (result.startsWith(u','))
        result.remove(0, 1);
    if (result.endsWith(u','))
        result.chop(1);
    return result;
}

} // namespace

// There is at least one slot at all times, an empty one when nobody is listed. AddRecord relies on
// this when it takes slots_.back(), and loops over the slots must skip an empty nick.
clsClient::clsClient(clsClientContext context) : ctx_(context) {
    slots_.resize(1);
}

clsClient::~clsClient() = default;

// A comma separates the entries of the relationship lists, so a nick containing one would be read
// back as two members.
bool clsClient::ValidNick(const QString& NickName) {
    if (NickName.isEmpty() || NickName == u"\\0" || NickName.size() > kMaxNickLength)
        return false;
    return std::none_of(NickName.begin(), NickName.end(),
                        [](QChar c) { return c == u',' || c.category() == QChar::Other_Control; });
}

// Returns the text unchanged or an empty string, which Apply takes as "no address given". The
// limit of three digits comes before toInt, so the number cannot overflow; a part such as "256"
// fails, "010" passes.
QString clsClient::ValidAddress(const QString& address) {
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4)
        return {};
    for (const QString& part : parts) {
        const bool digits =
            !part.isEmpty() && part.size() <= 3 &&
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits || part.toInt() > 255)
            return {};
    }
    return address;
}

// Gives -1 for an empty or unlisted nick. A slot number holds only until the next removal, which
// may move another record into that slot.
int32_t clsClient::Find(const QString& NickName) const {
    if (NickName.isEmpty())
        return -1;
    return index_.value(Upper(NickName), -1);
}

// While nobody is logged in, no nick counts as the own one.
bool clsClient::IsLocalNick(const QString& NickName) const {
    return !ctx_.Local.LocalNick.isEmpty() && SameText(NickName, ctx_.Local.LocalNick);
}

// The nick must not be listed yet, or index_ would lose the older record. The lone empty slot is
// filled first; otherwise the list grows, which can invalidate references into slots_.
int32_t clsClient::AddRecord(ClientRecord record, bool addedByPeer) {
    if (!slots_.back().record.NickName.isEmpty())
        slots_.emplace_back();
    const int32_t slot = Count() - 1;
    // The key is taken here because the next step moves the record away.
    index_.insert(Upper(record.NickName), slot);
    slots_.back() = Slot{std::move(record), addedByPeer, std::nullopt};
    peerAdded_ += addedByPeer ? 1 : 0;
    return slot;
}

// Fills the gap with the last record, so a removal does not shift the whole list. With slots A, B,
// C, removing A leaves C, B, and C's index entry changes from 2 to 0.
void clsClient::RemoveSlot(int32_t slot) {
    Slot& gone = slots_[size_t(slot)];
    index_.remove(Upper(gone.record.NickName));
    peerAdded_ -= gone.addedByPeer ? 1 : 0;
    const int32_t last = Count() - 1;
    // For the last slot this step must be skipped: it would move the slot onto itself and put the
    // removed nick back into index_.
    if (slot != last) {
        gone = std::move(slots_.back());
        index_.insert(Upper(gone.record.NickName), slot);
    }
    slots_.pop_back();
    if (slots_.empty())
        slots_.resize(1);
}

// An empty nick or address keeps the value stored before, so a mere state change can pass both
// empty.
void clsClient::SetLocalUser(QString NickName, QString LocalIP, int32_t iOnlineState) {
    modClient& local = ctx_.Local;
    if (NickName.isEmpty())
        NickName = local.LocalNick;
    if (LocalIP.isEmpty())
        LocalIP = local.LocalRemoteIP;
    local.LocalRemoteIP = LocalIP;
    local.LocalOnlineState = iOnlineState;
    // Must be read before the nick is stored, as it decides between a new node and a change to the
    // existing one.
    const bool first = local.LocalNick.isEmpty();
    local.LocalNick = NickName;
    // Nobody logged in: there is no own node to show.
    if (NickName.isEmpty())
        return;
    if (first)
        Raise([&](clsClientEvents& e) { e.NewClient(NickName, LocalIP, iOnlineState, 0); });
    else
        Raise([&](clsClientEvents& e) { e.DataChange(NickName, LocalIP, iOnlineState, 0); });
    // Going offline loads no lists and announces nothing.
    if (!Online(iOnlineState))
        return;
    LoadClientsLists();
    AnnounceToRandomClients();
}

// Raises no events. Clearing the own nick makes the next SetLocalUser count as a first login; the
// notice times of friends are kept.
void clsClient::ClearClientList() {
    slots_.assign(1, Slot{});
    index_.clear();
    peerAdded_ = 0;
    ctx_.Local.LocalNick.clear();
}

// For calls from the program itself: no sender is checked and the limit on members added by peers
// does not apply.
void clsClient::SetClient(const QString& NickName, QString RemoteIP, int32_t iOnlineState,
                          QString LAN_IP, bool ForceChange) {
    Apply(NickName, std::move(RemoteIP), iOnlineState, std::move(LAN_IP), ForceChange,
          Origin::Program);
}

// Presence lines from peers. A member's line about itself counts when it
// comes from an address listed for it (or none is listed yet); it may set
// any state and the LAN address, the public address only where none is
// stored. A line about a third member may add an unlisted one and move a
// listed one between the states 1 to 7, never to 0 or -1, and changes no
// address. So a departure heard only second-hand waits for the next refresh.
void clsClient::SetClient(const CommandSender& from, const QString& NickName,
                          const QString& RemoteIP, int32_t iOnlineState, const QString& LAN_IP,
                          bool ForceChange) {
    // A server line is taken as it stands, for any member and any state.
    if (from.FromServer) {
        Apply(NickName, RemoteIP, iOnlineState, LAN_IP, ForceChange, Origin::Server);
        return;
    }
    const int32_t slot = Find(NickName);
    // A member speaks about itself here, so the address it sends from is compared with the stored
    // ones before anything is taken over.
    if (!from.ChatNick.isEmpty() && SameText(NickName, from.ChatNick)) {
        QString publicIP = RemoteIP;
        if (slot >= 0) {
            const ClientRecord& r = slots_[size_t(slot)].record;
            const bool addressed = !r.RemoteIP.isEmpty() || !r.LAN_IP.isEmpty();
            if (addressed && !SameText(from.RemoteIP, r.RemoteIP) &&
                !SameText(from.RemoteIP, r.LAN_IP))
                return;
            // An empty address makes Apply keep the stored one.
            if (!r.RemoteIP.isEmpty())
                publicIP.clear();
        }
        Apply(NickName, publicIP, iOnlineState, LAN_IP, ForceChange, Origin::Peer);
        return;
    }
    if (!Present(iOnlineState))
        return;
    // Nothing is stored for this member yet, so the addresses in the line are taken, subject to
    // the limit on peer additions.
    if (slot < 0) {
        Apply(NickName, RemoteIP, iOnlineState, LAN_IP, ForceChange, Origin::Peer);
        return;
    }
    if (Present(slots_[size_t(slot)].record.OnlineState))
        Apply(NickName, {}, iOnlineState, {}, ForceChange, Origin::Peer);
}

// With ForceChange unset, or with state -99, a listed member keeps its state and only addresses,
// relationship and the Seen mark are brought up to date. An unlisted member takes the reported
// state in either case.
void clsClient::Apply(const QString& NickName, QString RemoteIP, int32_t iOnlineState,
                      QString LAN_IP, bool ForceChange, Origin origin) {
    if (!ValidNick(NickName) || IsLocalNick(NickName))
        return;
    RemoteIP = ValidAddress(RemoteIP);
    LAN_IP = ValidAddress(LAN_IP);
    // Read from the lists rather than from a record, because the member may have none yet. A
    // friend reported offline is still added, with state 0.
    const int32_t listRelationship = ListRelationship(NickName);
    const int32_t slot = Find(NickName);
    // A stranger reported offline or unknown is not added.
    if (!Online(iOnlineState) && slot < 0 && listRelationship == 0)
        return;

    // Stays -99 when no new state is taken, which decides the relay at the end. A forced 1 on a
    // stored 1 is no change and is not relayed; a forced 3 is, and so is an unforced report that
    // finds 1.
    int32_t previous = -99;
    int32_t relationship = 0;
    if (slot >= 0) {
        Slot& s = slots_[size_t(slot)];
        ClientRecord& r = s.record;
        // Once the server names the member, it no longer uses up a place in the peers' quota.
        if (origin == Origin::Server && s.addedByPeer) {
            s.addedByPeer = false;
            --peerAdded_;
        }
        // Worked out before the state is overwritten. Only a step from 0 to a positive state
        // counts as a return; from -1 to 1 gives no notice.
        const bool friendReturns = ForceChange && iOnlineState != -99 && r.Relationship == 1 &&
                                   r.OnlineState == 0 && iOnlineState > 0;
        if (ForceChange && iOnlineState != -99) {
            previous = r.OnlineState;
            r.OnlineState = iOnlineState;
        } else {
            iOnlineState = r.OnlineState;
        }
        // Filled both ways: a given address is stored, a missing one is taken from the record so
        // that the events carry the full data.
        if (RemoteIP.isEmpty())
            RemoteIP = r.RemoteIP;
        else
            r.RemoteIP = RemoteIP;
        if (LAN_IP.isEmpty())
            LAN_IP = r.LAN_IP;
        else
            r.LAN_IP = LAN_IP;
        r.Relationship = ListRelationship(r.NickName);
        relationship = r.Relationship;
        if (Online(r.OnlineState))
            r.Seen = true;
        // Kept in a local because the friend notice calls out before it is used. The slot is then
        // looked up again; if the member is gone, RemoveClient finds nothing and returns false.
        const bool offline = r.OnlineState == 0;
        if (friendReturns)
            FriendCameOnline(NickName);
        // Offline: a friend or unwanted member stays with state 0.
        if (offline && RemoveClient(QString(), Find(NickName)))
            return;
    } else {
        // Bounds how far lines from peers can make the list grow; members already listed are still
        // updated at the limit.
        if (origin == Origin::Peer && peerAdded_ >= kMaxPeerAdded)
            return;
        ClientRecord r;
        r.NickName = NickName;
        r.RemoteIP = RemoteIP;
        r.LAN_IP = LAN_IP;
        r.OnlineState = iOnlineState;
        r.Seen = true;
        r.Relationship = listRelationship;
        relationship = r.Relationship;
        AddRecord(std::move(r), origin == Origin::Peer);
        Raise([&](clsClientEvents& e) {
            e.NewClient(NickName, RemoteIP, iOnlineState, relationship);
        });
    }
    // State 0 is left out because RemoveClient has already raised the change for a listed member,
    // and NewClient has told of an added one. An added member that is not offline raises both
    // events.
    if (iOnlineState != 0)
        Raise([&](clsClientEvents& e) {
            e.DataChange(NickName, RemoteIP, iOnlineState, relationship);
        });
    // A friend or unwanted member is never relayed as offline or unknown.
    if ((ListRelationship(NickName) == 0 || Online(iOnlineState)) && iOnlineState != previous)
        RelayClientState(NickName);
}

// One notice and sound per friend per minute, however often it comes back.
void clsClient::FriendCameOnline(const QString& NickName) {
    const qint64 now = ctx_.clock.SteadyMs();
    // try_emplace leaves an existing time alone, so one lookup serves both the first notice and
    // later ones.
    const auto [it, added] = lastNotice_.try_emplace(Upper(NickName), now);
    if (!added && now - it->second < kNoticePeriodMs)
        return;
    // Moved only when the check is passed: returns within the period do not prolong the wait.
    it->second = now;
    if (ctx_.Sound)
        ctx_.Sound->PlayEventSound(EventSound::GotNewUsr);
    if (ctx_.Notify)
        ctx_.Notify->Create(QStringLiteral("Quorvel Dovadarav"),
                            QStringLiteral(" hat sich angemeldet."), NickName, 175, 65, 2, 6000);
}

// True means that the record is gone. A friend or unwanted member is set to state 0 instead and
// gives false, as does an unknown nick or an empty slot. An Index of -1 selects by nick.
bool clsClient::RemoveClient(const QString& NickName, int32_t Index) {
    const int32_t slot = Index == -1 ? Find(NickName) : Index;
    if (slot < 0 || slot >= Count())
        return false;
    ClientRecord& r = slots_[size_t(slot)].record;
    if (r.NickName.isEmpty())
        return false;
    if (r.Relationship == 1 || r.Relationship == 2) {
        r.OnlineState = 0;
        // The event gets a copy, since a handler may move or remove the record behind the
        // reference.
        const ClientRecord kept = r;
        Raise([&](clsClientEvents& e) {
            e.DataChange(kept.NickName, kept.RemoteIP, kept.OnlineState, kept.Relationship);
        });
        return false;
    }
    const QString nick = r.NickName;
    const int32_t relationship = r.Relationship;
    Raise([&](clsClientEvents& e) { e.RemoveClient(nick, relationship); });
    // The handler may have changed the list: the record is looked up again.
    const int32_t now = Find(nick);
    if (now >= 0)
        RemoveSlot(now);
    return true;
}

// Changes only -1, to 1; other states stay as they are. The windows are told, but nothing is
// relayed to other members.
void clsClient::ResetUnknownState(const QString& NickName) {
    const int32_t slot = Find(NickName);
    if (slot < 0 || slots_[size_t(slot)].record.OnlineState != -1)
        return;
    ClientRecord& r = slots_[size_t(slot)].record;
    r.OnlineState = 1;
    const ClientRecord changed = r;
    Raise([&](clsClientEvents& e) {
        e.DataChange(changed.NickName, changed.RemoteIP, changed.OnlineState, changed.Relationship);
    });
}

// Three lookups in one: with OnlyOnline, Index counts online members from 0; otherwise it is a
// slot number, and -1 means a search by address. With A offline and B and C online, index 1 with
// OnlyOnline gives C, without it B.
QString clsClient::GetClientName(const QString& RemoteIP, int32_t Index, bool OnlyOnline) const {
    if (OnlyOnline) {
        for (const Slot& s : slots_) {
            if (s.record.NickName.isEmpty() || !Online(s.record.OnlineState))
                continue;
            if (Index == 0)
                return s.record.NickName;
            --Index;
        }
        return {};
    }
    if (Index != -1)
        return Index >= 0 && Index < Count() ? slots_[size_t(Index)].record.NickName : QString();
    // An empty address names nobody (records without an address included).
    if (RemoteIP.isEmpty())
        return {};
    // Several members can share one public address; the first in slot order is returned.
    for (const Slot& s : slots_)
        if (SameText(s.record.RemoteIP, RemoteIP))
            return s.record.NickName;
    return {};
}

// Empty both for an unlisted nick and for a member without a stored address.
QString clsClient::GetClientRemoteIP(const QString& NickName) const {
    const int32_t slot = Find(NickName);
    return slot < 0 ? QString() : slots_[size_t(slot)].record.RemoteIP;
}

QString clsClient::GetClientLAN_IP(const QString& NickName) const {
    const int32_t slot = Find(NickName);
    return slot < 0 ? QString() : slots_[size_t(slot)].record.LAN_IP;
}

// Without a usable address the default is returned, or the stored public address if the default is
// empty. An unlisted nick gives the default even when it is empty.
QString clsClient::GetOptimallyIP(const QString& NickName, const QString& DefaultIP) const {
    const int32_t slot = Find(NickName);
    if (slot < 0)
        return DefaultIP;
    const ClientRecord& r = slots_[size_t(slot)].record;
    const QString fallback = DefaultIP.isEmpty() ? r.RemoteIP : DefaultIP;
    // Behind the own public address the member is in the own network.
    const QString address = SameText(r.RemoteIP, ctx_.Local.LocalRemoteIP) ? r.LAN_IP : r.RemoteIP;
    return address.isEmpty() ? fallback : address;
}

// The address comes from the listed record found by nick; the passed record supplies only the nick
// and the default.
QString clsClient::OptimalAddress(const ClientRecord& record) const {
    return GetOptimallyIP(record.NickName, record.RemoteIP);
}

// -99 tells an unlisted nick from a listed member that is offline (0) or unknown (-1).
int32_t clsClient::GetClientOnlineState(const QString& NickName) const {
    const int32_t slot = Find(NickName);
    return slot < 0 ? -99 : slots_[size_t(slot)].record.OnlineState;
}

// The first slot that matches either nick or address wins: with the nick in slot 4 and the address
// in slot 2, the result is 2. An empty address leaves only the nick to search by.
int32_t clsClient::SearchClient(const QString& NickName, const QString& RemoteIP) const {
    if (RemoteIP.isEmpty())
        return Find(NickName);
    const int32_t byNick = Find(NickName);
    for (int32_t i = 0; i < Count(); ++i) {
        if (i == byNick)
            return i;
        if (SameText(slots_[size_t(i)].record.RemoteIP, RemoteIP))
            return i;
    }
    return -1;
}

// Replaces the characters Windows forbids in file names, so "a:b?" becomes "a_b_". The nick cannot
// be recovered from the result.
QString clsClient::GetDirName(const QString& NickName) {
    QString name = NickName;
    for (const QChar c : QStringView(u"/\\:*?\"<>|"))
        name.replace(c, u'_');
    return name;
}

int32_t clsClient::GetSortedNames(QStringList& resArray, bool OnlyOnlineClients) const {
    resArray.clear();
    for (const Slot& s : slots_) {
        const ClientRecord& r = s.record;
        // Stricter than Online: negative states, -99 among them, are left out.
        if (!r.NickName.isEmpty() && (!OnlyOnlineClients || r.OnlineState > 0))
            resArray << r.NickName;
    }
    // By character codes, whatever the locale: capitals before small letters.
    std::sort(resArray.begin(), resArray.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // Counted before the filler is added: an empty result holds one empty string but returns 0, so
    // callers must go by the count and not by the array's size.
    const int32_t count = int32_t(resArray.size());
    if (count == 0)
        resArray << QString();
    return count;
}

QStringList clsClient::GetOnlineNames() const {
    QStringList names;
    for (const Slot& s : slots_)
        if (!s.record.NickName.isEmpty() && Online(s.record.OnlineState))
            names << s.record.NickName;
    // Two empty strings stand for "nobody online"; AnnounceToRandomClients compares with exactly
    // this pair, so both must change together.
    if (names.isEmpty())
        return {QString(), QString()};
    return names;
}

// The result is 0 whatever the number of members addressed.
int32_t clsClient::BroadcastConnectedClients(const QString& strData) {
    SendToConnected(strData);
    return 0;
}

// In slot order, to the members the transport could reach without a new
// connection: found through the index, so a relay costs the connections,
// not the list. Sends let events run: each record is read again before its
// send, and a member gone meanwhile is skipped.
int32_t clsClient::SendToConnected(const QString& strData) {
    std::vector<int32_t> targets;
    // Reachable users without a record are passed over.
    for (const QString& user : ctx_.Sender.ReachableUsers()) {
        const int32_t slot = Find(user);
        if (slot >= 0)
            targets.push_back(slot);
    }
    std::sort(targets.begin(), targets.end());
    QStringList nicks;
    for (const int32_t slot : targets)
        nicks << slots_[size_t(slot)].record.NickName;
    for (const QString& nick : nicks) {
        const int32_t slot = Find(nick);
        if (slot < 0)
            continue;
        const QString address = OptimalAddress(slots_[size_t(slot)].record);
        ctx_.Sender.clsWinSock_SendDatas(strData, address, nick, MessageCommand, {}, {}, false,
                                         true, {}, -1);
    }
    // Counts the members chosen before the first send, including any skipped since.
    // RelayClientState reads 0 as "nobody reached".
    return int32_t(nicks.size());
}

// Unlike SendToConnected, this goes to offline members too and uses the public address. Members at
// strForwardTo are left out. With five members, one without an address, one at strForwardTo and
// one failing, three sends are tried and 1 is returned.
int32_t clsClient::SendBroadcast(const QString& strData, const QString& strForwardTo,
                                 const QString& strForwardToUser) {
    int32_t failed = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        // A copy, because the record is still needed after the send and in the error event.
        const ClientRecord r = slots_[size_t(i)].record;
        if (r.NickName.isEmpty() || r.RemoteIP.isEmpty() || SameText(r.RemoteIP, strForwardTo))
            continue;
        if (ctx_.Sender.clsWinSock_SendDatas({}, r.RemoteIP, r.NickName, strData, strForwardTo,
                                             strForwardToUser, true, true, {}, -1))
            continue;
        Raise([&](clsClientEvents& e) { e.ClientConnectionError(r.NickName); });
        ctx_.pump.DoEvents();
        ++failed;
    }
    return failed;
}

// A member's state goes out at most once per relay period: two opposite
// reports in flight between members cannot keep each other going. A relay
// that reached nobody (no connection yet, as at login) does not count.
void clsClient::RelayClientState(const QString& NickName) {
    const int32_t slot = Find(NickName);
    if (slot < 0)
        return;
    // Taken before the sends, so the period runs from the start of the relay and not from its end.
    const qint64 now = ctx_.clock.SteadyMs();
    const std::optional<qint64> last = slots_[size_t(slot)].lastRelayMs;
    if (last && now - *last < kRelayPeriodMs)
        return;
    const ClientRecord& r = slots_[size_t(slot)].record;
    const QString line = CEncoding::GetCommandLine(
        QStringLiteral("USER"), {r.LAN_IP, QString::number(r.OnlineState), r.RemoteIP, r.NickName});
    if (SendToConnected(line) == 0)
        return;
    // The sends may have moved or removed the record, so the old slot number must not be used for
    // the time stamp.
    const int32_t after = Find(NickName);
    if (after >= 0)
        slots_[size_t(after)].lastRelayMs = now;
}

namespace {

// How many members an announcement reaches: half of the online names,
// halves to even, at least 2, at most 10 and at most all of them.
int32_t AnnouncementCount(int32_t names) {
    // 5 names give 2.5, rounded to 2; 30 give 15, cut to 10; a single name gives 0, raised to 2
    // and then cut to 1.
    const int32_t half = int32_t(vb::RoundHalfEven(double(names) / 100.0 * 50.0));
    return std::min({std::max(half, 2), 10, names});
}

} // namespace

void clsClient::AnnounceToRandomClients() {
    const QStringList names = GetOnlineNames();
    if (names == QStringList{QString(), QString()})
        return;
    const int32_t count = int32_t(names.size());
    const int32_t wanted = AnnouncementCount(count);
    std::vector<bool> used(size_t(count), false);
    // Ends the loop when the names not yet used have all left the list; otherwise it would go on
    // drawing without ever reaching the wanted number.
    const auto candidateLeft = [&] {
        for (int32_t i = 0; i < count; ++i)
            if (!used[size_t(i)] && Find(names[i]) >= 0)
                return true;
        return false;
    };
    for (int32_t sent = 0; sent < wanted && candidateLeft();) {
        // Scaled to 0 up to count - 1: with five names, 0.6 gives 2.4 and so index 2. A name
        // already used or no longer listed is drawn again without being counted.
        const int32_t pick =
            int32_t(vb::RoundHalfEven(double(ctx_.random.Rnd()) * double(count - 1)));
        const int32_t slot = Find(names[pick]);
        if (used[size_t(pick)] || slot < 0)
            continue;
        used[size_t(pick)] = true;
        ++sent;
        // Read again for each line, so a change of the own state during the announcement reaches
        // the members still to come.
        const modClient& local = ctx_.Local;
        const QString line = CEncoding::GetCommandLine(
            QStringLiteral("USER"), {local.LocalLanIP, QString::number(local.LocalOnlineState),
                                     local.LocalRemoteIP, local.LocalNick});
        const ClientRecord r = slots_[size_t(slot)].record;
        ctx_.Sender.clsWinSock_SendDatas(line, OptimalAddress(r), r.NickName, MessageCommand, {},
                                         {}, true, true, {}, -1);
        ctx_.pump.Sleep(1);
    }
}

// The line carries the own address and nick, not the member's. For an unlisted nick nothing is
// sent.
void clsClient::RequestOnlineStateMessage(const QString& NickName) {
    const int32_t slot = Find(NickName);
    if (slot < 0)
        return;
    const ClientRecord r = slots_[size_t(slot)].record;
    const QString line = CEncoding::GetCommandLine(
        QStringLiteral("STATE_MESSAGE_REQUEST"), {ctx_.Local.LocalRemoteIP, ctx_.Local.LocalNick});
    ctx_.Sender.clsWinSock_SendDatas(line, OptimalAddress(r), r.NickName, MessageCommand, {}, {},
                                     true, false, {}, -1);
}

// Works in two calls around a refresh: the first clears the Seen marks, reports of online members
// set them again in Apply, and the second removes those still unmarked. Friends and unwanted
// members stay, with state 0.
void clsClient::DoLoggedInCheck(bool OnlyReset) {
    if (OnlyReset) {
        for (Slot& s : slots_)
            s.record.Seen = false;
        return;
    }
    // A removal moves the last record into the freed slot, which is then
    // examined in its turn.
    for (int32_t i = 0; i < Count();) {
        const ClientRecord& r = slots_[size_t(i)].record;
        if (!r.NickName.isEmpty() && !r.Seen && RemoveClient(QString(), i))
            continue;
        // Also reached when RemoveClient keeps a friend or unwanted member; without the step that
        // slot would be examined forever.
        ++i;
    }
}

// ---- Relationship lists ----
//
// The lists are kept as last read from or written to the settings, so that
// a presence report costs no file access. LoadClientsLists and
// SetClientRelationship read them again.

void clsClient::ReadLists() {
    // The texts are kept beside the sets because ChangedList needs the stored order and spelling;
    // the sets serve the quick lookup.
    friends_ = ctx_.Settings.ReadSetting(ListSection, FriendsKey);
    unwanted_ = ctx_.Settings.ReadSetting(ListSection, UnwantedKey);
    friendSet_ = UpperEntries(friends_);
    unwantedSet_ = UpperEntries(unwanted_);
    listsRead_ = true;
}

// The first call reads the settings if nothing has done so yet. A nick on both lists counts as a
// friend.
int32_t clsClient::ListRelationship(const QString& NickName) {
    if (!listsRead_)
        ReadLists();
    const QString key = Upper(NickName);
    if (friendSet_.contains(key))
        return 1;
    return unwantedSet_.contains(key) ? 2 : 0;
}

// With NoInListSearch the stored lists decide, which also works for a nick without a record;
// otherwise the record's own value is returned.
int32_t clsClient::GetClientRelationship(const QString& NickName, bool NoInListSearch) {
    if (NoInListSearch)
        return ListRelationship(NickName);
    const int32_t slot = Find(NickName);
    return slot < 0 ? 0 : slots_[size_t(slot)].record.Relationship;
}

// Brings one record in line with the lists as last read; no event is raised.
void clsClient::UpdateClientRelationship(const QString& NickName, int32_t Index) {
    const int32_t slot = Index == -1 ? Find(NickName) : Index;
    if (slot < 0 || slot >= Count() || slots_[size_t(slot)].record.NickName.isEmpty())
        return;
    ClientRecord& r = slots_[size_t(slot)].record;
    r.Relationship = ListRelationship(r.NickName);
}

void clsClient::LoadClientsLists() {
    ReadLists();
    // A separate copy, so the loop is not disturbed if an event handler changes the lists
    // meanwhile.
    const QStringList entries = friends_.split(u',') + unwanted_.split(u',');
    for (const QString& entry : entries)
        if (!entry.isEmpty())
            SetClient(entry, {}, 0, {}, false);
}

// Moving "Bert" from friends "Anna,Bert" to unwanted leaves "Anna" and adds "Bert" to the other
// list; 0 takes the nick off both. An unlisted nick gives -1 and changes nothing.
int32_t clsClient::SetClientRelationship(const QString& NickName, int32_t iRelationship) {
    const int32_t slot = Find(NickName);
    if (slot < 0)
        return -1;
    const QString nick = slots_[size_t(slot)].record.NickName;
    // Read again first, so that entries stored since the last read are not overwritten.
    ReadLists();
    const QString friends = ChangedList(friends_, nick, iRelationship == 1);
    const QString unwanted = ChangedList(unwanted_, nick, iRelationship == 2);
    // Stored first: a list that cannot be written changes nothing.
    ctx_.Settings.WriteSetting(ListSection, FriendsKey, friends);
    ctx_.Settings.WriteSetting(ListSection, UnwantedKey, unwanted);
    friends_ = friends;
    unwanted_ = unwanted;
    friendSet_ = UpperEntries(friends_);
    unwantedSet_ = UpperEntries(unwanted_);

    ClientRecord& r = slots_[size_t(slot)].record;
    r.Relationship = iRelationship;
    const ClientRecord changed = r;
    // An offline member set to 0 is reported as removed, any other case as a change. The record
    // itself stays in slots_ here.
    if (iRelationship != 0 || changed.OnlineState != 0)
        Raise([&](clsClientEvents& e) {
            e.DataChange(changed.NickName, changed.RemoteIP, changed.OnlineState,
                         changed.Relationship);
        });
    else
        Raise([&](clsClientEvents& e) { e.RemoveClient(changed.NickName, 0); });
    return 0;
}

// ---- Per-member windows ----

int32_t clsClient::OpenMessageHistory(const QString& NickName) {
    const int32_t slot = Find(NickName);
    if (slot < 0)
        return -1;
    ClientRecord& r = slots_[size_t(slot)].record;
    // A window still loaded is brought back, not opened twice; one that has been closed is
    // replaced by a new one.
    if (r.MessageHistory && r.MessageHistory->IsLoaded()) {
        r.MessageHistory->Show();
        if (r.MessageHistory->IsMinimized())
            r.MessageHistory->ShowNormal();
        return 0;
    }
    const std::shared_ptr<IMessageHistoryWindow> window = ctx_.Windows.NewMessageHistory();
    r.MessageHistory = window;
    // Copied before Show, after which the reference to the record is no longer used.
    const QString nick = r.NickName;
    window->Show();
    window->ShowMessageHistory(nick);
    return 0;
}

// Returns -1 for an unlisted nick, -2 while an earlier transfer window of the member is still
// loaded, and 0 once started. One member thus has one transfer window at a time.
int32_t clsClient::StartFileTransfer(const QString& NickName, const QString& FileName,
                                     int32_t FileLength, bool Sending) {
    const int32_t slot = Find(NickName);
    if (slot < 0)
        return -1;
    ClientRecord& r = slots_[size_t(slot)].record;
    if (r.FileTransfer && r.FileTransfer->IsLoaded())
        return -2;
    const std::shared_ptr<IFileTransferWindow> window = ctx_.Windows.NewFileTransfer();
    r.FileTransfer = window;
    const QString remoteIP = r.RemoteIP;
    // An outgoing transfer opens in full; an incoming one opens minimized when the setting is "0".
    if (Sending ||
        ctx_.Settings.ReadSetting(QStringLiteral("WindowMode"), QStringLiteral("State")) != u"0")
        window->Show();
    else
        window->ShowMinimized();
    window->SetSending(Sending);
    window->SetFileName(FileName);
    window->SetNickName(NickName);
    window->SetRemoteIP(remoteIP);
    window->SetFileLength(FileLength);
    // The window is filled in before the send starts. The flash and sound below are only for
    // incoming files.
    if (Sending) {
        ctx_.Sender.clsWinSock_SendFile(FileName, remoteIP, NickName,
                                        QStringLiteral("Filetransfer will starting"));
        return 0;
    }
    window->Flash();
    if (ctx_.Sound)
        ctx_.Sound->PlayEventSound(EventSound::GotFile);
    return 0;
}

void clsClient::ProgressFileTransfer(const QString& NickName, int32_t ReceivedBytes) {
    const int32_t slot = Find(NickName);
    // The shared pointer keeps the window alive during the call even if the record goes away.
    const std::shared_ptr<IFileTransferWindow> window =
        slot < 0 ? nullptr : slots_[size_t(slot)].record.FileTransfer;
    if (!window) {
        FileTransferError(NickName);
        return;
    }
    window->SetTransferState(ReceivedBytes);
}

void clsClient::QuitFileTransfer(const QString& NickName, bool bolAbbort, bool bolFaild) {
    const int32_t slot = Find(NickName);
    const std::shared_ptr<IFileTransferWindow> window =
        slot < 0 ? nullptr : slots_[size_t(slot)].record.FileTransfer;
    if (!window) {
        FileTransferError(NickName);
        return;
    }
    // The record keeps its pointer to the window; StartFileTransfer asks IsLoaded to tell whether
    // a new transfer may begin.
    window->QuitTransfer(bolAbbort, bolFaild);
}

void clsClient::FileTransferError(const QString& NickName) {
    const int32_t slot = Find(NickName);
    // Shows the nick as listed if there is a record, otherwise as passed in.
    const QString nick = slot < 0 ? NickName : slots_[size_t(slot)].record.NickName;
    ctx_.ui.MsgBox("Fehler bei Dateitransfer mit ''" + nick + "''.", UiService::Critical,
                   QStringLiteral("Fehler"));
}

// The public address comes first, then the LAN address, with empty ones left out. The list is
// empty for an unlisted nick as well as for a member without addresses.
QStringList clsClient::AddressesListedFor(const QString& nick) const {
    const int32_t slot = Find(nick);
    if (slot < 0)
        return {};
    QStringList addresses;
    for (const QString& a :
         {slots_[size_t(slot)].record.RemoteIP, slots_[size_t(slot)].record.LAN_IP})
        if (!a.isEmpty())
            addresses << a;
    return addresses;
}
