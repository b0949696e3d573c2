#pragma once

#include "protocol/ClientRecord.h"
#include "protocol/CommandHandlers.h"
#include "transport/IPeerDirectory.h"

#include <cstdint>
#include <map>
#include <optional>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class Clock;
class IClientWindowFactory;
class IEventSound;
class INotifyDialog;
class IPacketSender;
class ISettings;
class modClient;
class Pump;
class RandomSource;
class UiService;

// The buddy model's events, raised synchronously to the one sink that holds
// it (the main window).
class clsClientEvents {
public:
    virtual void DataChange(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                            int32_t Relationship) = 0;
    virtual void NewClient(const QString& NickName, const QString& RemoteIP, int32_t OnlineState,
                           int32_t Relationship) = 0;
    virtual void RemoveClient(const QString& NickName, int32_t Relationship) = 0;
    virtual void ClientConnectionError(const QString& NickName) = 0;

protected:
    ~clsClientEvents() = default;
};

// What the buddy model uses. The notice and the sounds may be missing
// (nothing is shown or played then).
struct clsClientContext {
    modClient& Local;
    ISettings& Settings;
    IPacketSender& Sender;
    Pump& pump;
    const Clock& clock;
    RandomSource& random;
    UiService& ui;
    IClientWindowFactory& Windows;
    INotifyDialog* Notify = nullptr;
    IEventSound* Sound = nullptr;
};

// The buddy model: one record per other member the program knows of, the
// friend list and blacklist, presence reports and their gossip to peers.
// The local member is never in the list.
//
// Slots keep the order of arrival changed by removals (a removal moves the
// last slot into the freed one). Look-ups by nick go through an index of
// upper-cased nicks; a nick is listed at most once.
class clsClient : public IClientListHandler, public IPeerDirectory {
public:
    // Bounds against peers: members that peers' lines may add, and the
    // periods of the friend-login notice and of relaying one member (ms).
    static constexpr int32_t kMaxPeerAdded = 1000;
    static constexpr qint64 kNoticePeriodMs = 60000;
    static constexpr qint64 kRelayPeriodMs = 5000;
    static constexpr int32_t kMaxNickLength = 64;

    explicit clsClient(clsClientContext context);
    ~clsClient() override;

    clsClient(const clsClient&) = delete;
    clsClient& operator=(const clsClient&) = delete;

    void SetEvents(clsClientEvents* sink) { events_ = sink; }

    // 1
    void SetLocalUser(QString NickName, QString LocalIP, int32_t iOnlineState);
    // 2: one free slot 0, the own nick emptied; no event.
    void ClearClientList();
    // 3: a presence report of the program's own callers and of the server.
    // iOnlineState -99 leaves a listed member's state as it is.
    void SetClient(const QString& NickName, QString RemoteIP, int32_t iOnlineState, QString LAN_IP,
                   bool ForceChange);
    // A presence line as the parser hands it on: the server's count as they
    // stand; a peer's are held to what that sender may say (see .cpp).
    void SetClient(const CommandSender& from, const QString& NickName, const QString& RemoteIP,
                   int32_t iOnlineState, const QString& LAN_IP, bool ForceChange) override;
    // 4: Index -1 takes the nick's slot. True when a record was removed;
    // a friend or unwanted member stays with state 0.
    bool RemoveClient(const QString& NickName, int32_t Index);
    // 5
    void ResetUnknownState(const QString& NickName);
    // 6: OnlyOnline counts Index down over the online members; otherwise
    // Index -1 searches RemoteIP and any other Index is a slot.
    QString GetClientName(const QString& RemoteIP, int32_t Index, bool OnlyOnline) const;
    // 7, 8
    QString GetClientRemoteIP(const QString& NickName) const;
    QString GetClientLAN_IP(const QString& NickName) const;
    // 9: the LAN address for a member behind the own public address, else
    // its public one; DefaultIP where that is empty or the nick unlisted.
    QString GetOptimallyIP(const QString& NickName, const QString& DefaultIP) const;
    // 10: -99 when not listed.
    int32_t GetClientOnlineState(const QString& NickName) const;
    // 11: the first slot with that address, or with that nick; -1 for none.
    int32_t SearchClient(const QString& NickName, const QString& RemoteIP) const;
    // 12: the nick with / \ : * ? " < > | replaced by "_".
    static QString GetDirName(const QString& NickName);
    // 13: nicks sorted by character codes; resArray holds one empty string
    // when there are none.
    int32_t GetSortedNames(QStringList& resArray, bool OnlyOnlineClients) const;
    // 14: to every member over an existing connection or route; answers 0.
    int32_t BroadcastConnectedClients(const QString& strData);
    // 15: the transport command to every other member with an address;
    // answers the number of failed sends.
    int32_t SendBroadcast(const QString& strData, const QString& strForwardTo,
                          const QString& strForwardToUser);
    // 16: 0, or -1 when not listed.
    int32_t OpenMessageHistory(const QString& NickName);
    // 17: 0 started, -1 not listed, -2 that member's transfer window is open.
    int32_t StartFileTransfer(const QString& NickName, const QString& FileName, int32_t FileLength,
                              bool Sending);
    // 18, 19
    void ProgressFileTransfer(const QString& NickName, int32_t ReceivedBytes);
    void QuitFileTransfer(const QString& NickName, bool bolAbbort, bool bolFaild);
    // 20: true clears every Seen mark; false removes the unseen members.
    void DoLoggedInCheck(bool OnlyReset);
    // 21: 0 done, -1 nick not listed.
    int32_t SetClientRelationship(const QString& NickName, int32_t iRelationship);
    // 22: reads both lists from the settings and lists every entry.
    void LoadClientsLists();
    // 23
    void UpdateClientRelationship(const QString& NickName, int32_t Index);
    // 24: NoInListSearch true reads the lists, false the record (0 unlisted).
    int32_t GetClientRelationship(const QString& NickName, bool NoInListSearch);
    // 25
    void RequestOnlineStateMessage(const QString& NickName);

    // IPeerDirectory
    QStringList AddressesListedFor(const QString& nick) const override;

    // The slots, for the views and tests: Count() >= 1.
    int32_t Count() const { return int32_t(slots_.size()); }
    const ClientRecord& Client(int32_t slot) const { return slots_.at(size_t(slot)).record; }
    // Records that peers' lines added and the server has not confirmed.
    int32_t PeerAddedCount() const { return peerAdded_; }

    // Whether a nick may be listed at all.
    static bool ValidNick(const QString& NickName);
    // Dotted IPv4 as given, else "".
    static QString ValidAddress(const QString& address);

private:
    struct Slot {
        ClientRecord record;
        bool addedByPeer = false;
        // Steady ms of the last relay of this member's state.
        std::optional<qint64> lastRelayMs;
    };
    // Who made a presence report: the program itself, the community
    // server, or a peer (whose reports may add at most kMaxPeerAdded).
    enum class Origin { Program, Server, Peer };

    void Apply(const QString& NickName, QString RemoteIP, int32_t iOnlineState, QString LAN_IP,
               bool ForceChange, Origin origin);
    int32_t Find(const QString& NickName) const;
    int32_t AddRecord(ClientRecord record, bool addedByPeer);
    void RemoveSlot(int32_t slot);
    bool IsLocalNick(const QString& NickName) const;
    void FriendCameOnline(const QString& NickName);
    void RelayClientState(const QString& NickName);
    // The number of sends made.
    int32_t SendToConnected(const QString& strData);
    void AnnounceToRandomClients();
    QStringList GetOnlineNames() const;
    QString OptimalAddress(const ClientRecord& record) const;
    int32_t ListRelationship(const QString& NickName);
    void ReadLists();
    void FileTransferError(const QString& NickName);
    template <class F> void Raise(F&& raise) {
        if (events_)
            raise(*events_);
    }

    clsClientContext ctx_;
    clsClientEvents* events_ = nullptr;
    std::vector<Slot> slots_;
    // Upper-cased nick -> slot.
    QHash<QString, int32_t> index_;
    int32_t peerAdded_ = 0;
    // The friend and unwanted lists as last read or written, and their
    // upper-cased entries.
    QString friends_, unwanted_;
    QSet<QString> friendSet_, unwantedSet_;
    bool listsRead_ = false;
    // Upper-cased friend nick -> steady ms of its last login notice.
    std::map<QString, qint64> lastNotice_;
};
