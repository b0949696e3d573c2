// Fuzz entry for the peer packet parser: one read of a connection, walked
// packet by packet as the receive path walks it. Violated invariants abort.

#include "platform/ansi.h"
#include "platform/Clock.h"
#include "transport/clsWinSockHTTP.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what) {
    // Aborting is what makes the fuzzer record the input as a crash; a mere return value would go
    // unnoticed.
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

bool Clean(const QString& v) {
    return !v.contains(u'\r') && !v.contains(u'\n') && !v.contains(QChar(0));
}

void CheckPacket(const clsWinSockHTTP& p) {
    Check(p.PacketSize() == p.GetPacketForBuffer().size(), "PacketSize is the split-off length");
    Check(p.HeaderLength() <= clsWinSockHTTP::kMaxHeadLength, "head bound");
    Check(p.Content_Length <= clsWinSockHTTP::kMaxContentLength, "Content-Length bound");
    if (p.IsBufferCalculate()) {
        Check(p.Content_Length > 0 && p.HeaderLength() > 0,
              "split by length needs a head and a length");
        // An upper bound and not an equality, because a read may end before the whole declared
        // body has arrived.
        Check(p.PacketSize() <= p.HeaderLength() + p.Content_Length,
              "no more than the declared packet");
    }
    if (p.PacketFault() != clsWinSockHTTP::Fault::None)
        Check(p.Content_Length == 0 && p.User.isEmpty() && !p.IsBufferCalculate(),
              "a refused text gives nothing");
    for (const QString* v :
         {&p.User, &p.SocketCommand, &p.SocketCommandRouting, &p.SocketForwardTo,
          &p.SocketForwardToUser, &p.FileName, &p.Connection, &p.Content_Type, &p.SourceIP()})
        Check(Clean(*v), "no CR, LF or NUL in a header value");
}

// A payload written by the codec comes back unchanged in one whole packet.
void CheckRoundTrip(const Clock& clock, const QString& payload) {
    clsWinSockHTTP out(clock, "fuzz", "192.0.2.1");
    out.SocketCommand = "Message for QVLM";
    out.RequestMessage = payload;
    const QString text = out.GetHTTP_Packet();
    clsWinSockHTTP in(clock, "", "");
    // The reading side starts with an empty user name, so the "fuzz" checked below can only have
    // come out of the packet text.
    in.SetHTTPRequest(ansi::ToBytes(text));
    Check(in.PacketFault() == clsWinSockHTTP::Fault::None, "a written packet is accepted");
    // PacketSize must equal the whole text: a smaller value would mean that part of the payload
    // was split off as a further packet.
    Check(in.IsBufferCalculate() && in.PacketSize() == text.size(), "a written packet is whole");
    Check(in.RequestMessage == payload, "payload round trip");
    Check(in.User == "fuzz" && in.SocketCommand == "Message for QVLM", "body lines round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The clock is shared by all runs, while the parser is made anew for each input, so no buffer
    // carries over from one to the next.
    static const Clock clock;
    const QByteArray read(reinterpret_cast<const char*>(data), qsizetype(size));
    clsWinSockHTTP p(clock, "", "");
    p.SetHTTPRequest(read);
    qsizetype consumed = 0;
    // Every parse splits off at least one byte, so this ends.
    for (size_t round = 0; p.MessageWaiting(); ++round) {
        // With at least one byte split off per parse, a read of size bytes needs at most size
        // rounds; a parser that stands still trips this instead of looping forever.
        Check(round <= size, "every parse makes progress");
        CheckPacket(p);
        Check(p.PacketSize() > 0, "a parse with text splits off text");
        // The offset consumed is the sum of the packets so far. Each packet must equal the bytes
        // at that offset, and the sum must end at the read's length, so no byte is lost, repeated
        // or changed.
        Check(read.mid(consumed, p.PacketSize()) == p.GetPacketForBuffer(),
              "packets are consecutive");
        consumed += p.PacketSize();
        p.GetNextHTTPRequest();
    }
    Check(consumed == read.size(), "the packets cover the read");
    // The raw input serves as the payload here, so line breaks, NULs and text that looks like a
    // header must survive too. Reads above 4096 bytes skip this step.
    if (size <= 4096)
        CheckRoundTrip(clock, ansi::FromBytes(read));
    return 0;
}
