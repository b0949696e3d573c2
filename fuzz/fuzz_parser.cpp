// Fuzz entry for the command-line reader: one received text, parsed as a peer
// message and as a server answer, and a line written from the same bytes read
// back. Violated invariants abort.

#include "platform/ansi.h"
#include "platform/VbError.h"
#include "protocol/CEncoding.h"
#include "protocol/CParser.h"
#include "tests/protocol/RecordingHandlers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

const CommandSender Peer = CommandSender::Peer("10.0.0.9", "eve");

bool AnyServerCall(const QList<Call>& calls) {
    return std::any_of(calls.begin(), calls.end(), [](const Call& c) {
        return c.name == "SetLocalRemoteIP" || c.name == "SetServerParameter";
    });
}

// A line that does not convert costs only itself: Parse raises nothing.
void ParseAs(CParser& parser, const QString& text, const CommandSender& from) {
    try {
        parser.Parse(text, from);
    } catch (const VbError&) {
        Check(false, "Parse raises nothing");
    }
}

// Three parameters cut from the input, written as one MSG line, come back
// unchanged (an empty one as "\0") in one call.
void CheckRoundTrip(const QString& input) {
    const qsizetype third = input.size() / 3;
    const QStringList params{input.left(third), input.mid(third, third), input.mid(2 * third)};
    RecordingHandlers rec;
    CParser parser;
    parser.SetHandlers(rec.All());
    parser.Parse(CEncoding::GetCommandLine("MSG", params), Peer);
    const auto sent = [&](int i) {
        return params[i].isEmpty() ? QStringLiteral("\\0") : params[i];
    };
    Check(rec.calls.size() == 1, "one line, one call");
    Check(rec.calls[0] == Call{"ReceiveChatMessage", {sent(2), sent(1), Peer.RemoteIP, sent(0)}},
          "parameters round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = ansi::FromBytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RecordingHandlers rec;
    FakeCipher cipher;
    cipher.keys["10.0.0.9\\eve"] = "KEY";
    CParser parser(&cipher);
    parser.SetHandlers(rec.All());

    ParseAs(parser, text, Peer);
    Check(!parser.Error() && parser.ErrorDescription().isEmpty(), "a peer never sets the error");
    Check(!AnyServerCall(rec.calls), "a peer never reaches the server handlers");
    for (qsizetype i = 0; i < rec.calls.size(); ++i)
        Check(!HandlerTakesSender(rec.calls[i].name) || SameSender(rec.senders[i], Peer),
              "every handler gets the packet's sender");

    ParseAs(parser, text, CommandSender::Server());
    if (size <= 4096)
        CheckRoundTrip(text);
    return 0;
}
