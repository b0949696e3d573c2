#pragma once

// One member with its whole connection module: an App on its own loopback
// address with its connection object (tests/transport/WinSockMember.h), the
// own member's module, the buddy model over the real send road, and
// recording sinks for the windows, the tray and the sounds. Peer messages
// that reach the connection object are parsed as the main window does.

#include "protocol/clsClient.h"
#include "protocol/modClient.h"
#include "protocol/WinSockSender.h"
#include "tests/support/RecordingSessionSinks.h"
#include "tests/transport/WinSockMember.h"

class SessionMember {
public:
    SessionMember(const QString& nick, const QString& address, uint16_t port, bool listen)
        : member(nick, address, port, 1000, listen) {
        local.LocalNick = nick;
        local.LocalRemoteIP = address;
        local.LocalOnlineState = 1;
        settings.values["WindowMode\\State"] = "0";
        modConnection& c = Connection();
        c.WinSock = member.ws;
        c.Context = {&member.app.ui, &settings, &local,     &clients, &member.app.modMain,
                     &shell,         &chats,    &codeboard, &notices};
        c.Parser.SetHandlers({&c, nullptr, nullptr, &clients, &member.app.modCrypt.Keys, nullptr});
        clients.SetEvents(&events);
        member.ws->SetPeerDirectory(&clients);
        member.events.onData = [this](const QString& message, const QString& ip,
                                      const QString& user) {
            Connection().LastRemoteIP = ip;
            Connection().Parser.Parse(message, CommandSender::Peer(ip, user));
        };
    }

    modConnection& Connection() { return member.app.modConnection; }
    ScriptedUi& Ui() { return member.Ui(); }
    modMain& Main() { return member.app.modMain; }
    QStringList Nicks() const {
        QStringList nicks;
        for (int32_t i = 0; i < clients.Count(); ++i)
            if (!clients.Client(i).NickName.isEmpty())
                nicks << clients.Client(i).NickName;
        return nicks;
    }
    // Waits (at most maxMs) until the log holds a line starting so.
    bool WaitForLog(const QString& prefix, int maxMs = 5000) {
        return member.app.pump.WaitUntil([&] { return log.Count(prefix) > 0; }, maxMs);
    }

    WinSockMember member;
    CallLog log;
    modClient local;
    MemorySettings settings;
    WinSockSender sender{member.ws};
    RecordingWindowFactory windows{log};
    RecordingNotices notices{log};
    RecordingShell shell{log};
    RecordingChatWindows chats{log};
    RecordingCodeboard codeboard{log};
    clsClient clients{clsClientContext{local, settings, sender, member.app.pump, *member.clock,
                                       member.app.random, member.app.ui, windows, &notices,
                                       &notices}};
    RecordingClientEvents events{log};
};
