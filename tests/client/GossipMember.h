#pragma once

// A member of the presence gossip in one process: its own loopback address,
// connection object and buddy model, with the received command texts going
// through the parser to the model (the gossip tests and benchmark).

#include "protocol/CParser.h"
#include "protocol/modClient.h"
#include "protocol/WinSockSender.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/transport/WinSockMember.h"

#include <vector>

// A member whose received command texts go through the parser to its model.
class GossipMember {
public:
    GossipMember(const QString& nick, const QString& address, uint16_t port)
        : net(nick, address, port) {
        local.LocalNick = nick;
        local.LocalRemoteIP = address;
        local.LocalLanIP = address;
        local.LocalOnlineState = 1;
        net.ws->SetPeerDirectory(&client);
        CommandHandlers handlers;
        handlers.ClientList = &client;
        parser.SetHandlers(handlers);
        net.events.onData = [this](const QString& message, const QString& ip, const QString& user) {
            parser.Parse(message, CommandSender::Peer(ip, user));
        };
    }
    ~GossipMember() {
        net.events.onData = nullptr;
        net.ws->SetPeerDirectory(nullptr);
    }

    // The community server lists these members as online.
    void ServerLists(const std::vector<const GossipMember*>& members) {
        for (const GossipMember* m : members)
            client.SetClient(CommandSender::Server(), m->local.LocalNick, m->local.LocalRemoteIP, 1,
                             m->local.LocalLanIP, true);
    }
    bool Wait(const std::function<bool()>& done) { return net.app.pump.WaitUntil(done, 5000); }

    WinSockMember net;
    WinSockSender sender{net.ws};
    MemorySettings settings;
    CallLog log;
    RecordingWindowFactory windows{log};
    modClient local;
    clsClient client{clsClientContext{local, settings, sender, net.app.pump, *net.clock,
                                      net.app.random, net.app.ui, windows}};
    CParser parser;
};
