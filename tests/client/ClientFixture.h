#pragma once

#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "protocol/clsClient.h"
#include "protocol/modClient.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

// One buddy model with every sink recorded into one log, a clock the test
// moves, and settings in memory.
class ClientTest : public ::testing::Test {
protected:
    ClientTest() {
        client.SetEvents(&events);
        local.Context.Settings = &settings;
        local.Context.ClientManagement = &client;
    }

    // The lines logged since the last call.
    QStringList Take() {
        QStringList taken = log.lines;
        log.lines.clear();
        return taken;
    }
    // Friends and unwanted members as stored.
    void Lists(const QString& friends, const QString& unwanted = {}) {
        settings.values["ClientRelationship\\Friends"] = friends;
        settings.values["ClientRelationship\\Unwanted"] = unwanted;
        client.LoadClientsLists();
        Take();
    }
    // Members from a server answer: nick, address and state.
    void Listed(std::initializer_list<std::tuple<const char*, const char*, int>> members) {
        for (const auto& [nick, ip, state] : members)
            client.SetClient(CommandSender::Server(), nick, ip, state, {}, true);
        Take();
    }
    QStringList Nicks() const {
        QStringList nicks;
        for (int32_t i = 0; i < client.Count(); ++i)
            nicks << client.Client(i).NickName;
        return nicks;
    }

    CallLog log;
    ManualClock clock;
    Clock realClock;
    Pump pump{realClock};
    RandomSource random;
    ScriptedUi ui;
    MemorySettings settings{&log};
    RecordingPacketSender sender{log};
    RecordingWindowFactory windows{log};
    RecordingNotices notices{log};
    modClient local;
    clsClient client{clsClientContext{local, settings, sender, pump, clock, random, ui, windows,
                                      &notices, &notices}};
    RecordingClientEvents events{log};
};
