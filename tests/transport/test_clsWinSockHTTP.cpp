/*
 * Checks the codec that writes protocol packets and takes them apart again, without any socket.
 * For writing, fields are set and GetHTTP_Packet() turns them into an HTTP head, body lines and an
 * optional payload behind the DataQVLM marker. For reading, SetHTTPRequest() receives the raw
 * bytes and fills the fields from the first packet, and GetNextHTTPRequest() moves on to the next
 * until none is waiting. The remaining tests feed input that is cut off, oversized or malformed
 * and check which values are still taken. A fixed clock makes the written bytes repeatable.
 */
#include "platform/ansi.h"
#include "platform/Clock.h"
#include "transport/clsWinSockHTTP.h"

#include <gtest/gtest.h>

namespace {

class FixedClock : public Clock {
public:
    // Noon on this day is 45294.5 in days since 30 December 1899, which gives the "45294,5" in the
    // expected request line.
    QDateTime now{QDate(2024, 1, 3), QTime(12, 0)};
    QDateTime Now() const override { return now; }
};

using Fault = clsWinSockHTTP::Fault;

// Text as the wire carries it, one byte per character.
QByteArray Bytes(const QString& text) {
    return ansi::ToBytes(text);
}

class Codec : public ::testing::Test {
protected:
    // The name and the address are the writer's own; they come out as the Username and MyIP lines.
    clsWinSockHTTP Make() { return clsWinSockHTTP(clock, "alice", "203.0.113.5"); }
    FixedClock clock;
};

TEST_F(Codec, NopAnswerHasTheExactBytes) {
    clsWinSockHTTP p = Make();
    p.SocketCommand = "NOP";
    // Content-Length counts the three body lines with their line ends: 17 + 21 + 20 = 58. Fields
    // left unset, such as FileName, give no line.
    EXPECT_EQ(p.GetHTTP_Packet(), "HTTP/1.0 200 OK\r\n"
                                  "Server: QVLM 1.0\r\n"
                                  "User-Agent: QVLM/1.0\r\n"
                                  "Accept: */*\r\n"
                                  "Connection: keep-alive\r\n"
                                  "Content-Length: 58\r\n"
                                  "Content-Type: text/plain\r\n"
                                  "\r\n"
                                  "Username: alice\r\n"
                                  "ProtokollVersion: 1\r\n"
                                  "SocketCommand: NOP\r\n");
    // Writing the packet also stores the computed length in the object.
    EXPECT_EQ(p.Content_Length, 58);
}

TEST_F(Codec, RequestOverProxyWithEveryLineHasTheExactBytes) {
    clsWinSockHTTP p = Make();
    p.Answer = false;
    p.OverProxy = true;
    p.IP = "198.51.100.7";
    p.Connection = "close";
    // This value must not reach the wire: the Proxy-Connection line repeats Connection, here
    // "close".
    p.ProxyConnection = "ignored";
    p.SocketCommand = "Message for QVLM";
    p.SocketConnectionQuality = -3;
    p.SocketCommandRouting = "Forward Message to";
    p.SocketForwardTo = "198.51.100.9";
    p.SocketForwardToUser = "bob";
    p.FileName = "a.txt";
    p.FileLength = 1037;
    // The umlaut takes one byte on the wire. Content-Length can therefore be the number of
    // characters, body.size(); in UTF-8 it would be one more.
    p.RequestMessage = "MSG|x|Hallo ä";
    const QString body = "Username: alice\r\n"
                         "ProtokollVersion: 1\r\n"
                         "SocketCommand: Message for QVLM\r\n"
                         "ConnectionQuality: -3\r\n"
                         "SocketCommandRouting: Forward Message to\r\n"
                         "SocketForwardTo: 198.51.100.9\r\n"
                         "SocketForwardToUser: bob\r\n"
                         "FileName: a.txt\r\n"
                         "MyIP: 203.0.113.5\r\n"
                         "FileLength: 1037\r\n"
                         "DataQVLM: \r\n"
                         "MSG|x|Hallo ä";
    EXPECT_EQ(p.GetHTTP_Packet(), "POST /cgi-bin/QVLMDovadarav.php?45294,5 HTTP/1.0\r\n"
                                  "Host: 198.51.100.7:1500\r\n"
                                  "User-Agent: QVLM/1.0\r\n"
                                  "Accept: */*\r\n"
                                  "Connection: close\r\n"
                                  "Content-Length: " +
                                      QString::number(body.size()) +
                                      "\r\n"
                                      "Content-Type: text/plain\r\n"
                                      "Proxy-Connection: close\r\n"
                                      "Pragma: no-cache\r\n"
                                      "\r\n" +
                                      body);
}

TEST_F(Codec, MarkerAloneCountsTheAnnouncedCharacters) {
    clsWinSockHTTP p = Make();
    p.SocketCommand = "NOP";
    // Announces 100 characters of payload that are not in the packet text. The marker line is
    // still written, and its 12 characters count as well: 58 + 12 + 100 = 170.
    p.Set_Content_Length = 100;
    EXPECT_TRUE(p.GetHTTP_Packet().endsWith("SocketCommand: NOP\r\nDataQVLM: \r\n"));
    EXPECT_EQ(p.Content_Length, 58 + 12 + 100);
}

// Day 0 is 30 December 1899, so 6:00 on the 31st is 1.25. Eight o'clock is a third of a day, cut
// to ten decimals because five of the fifteen digits go to 45294. A whole day has no comma at all.
TEST(CodecStamp, DayCountWithFifteenDigitsAndDecimalComma) {
    EXPECT_EQ(clsWinSockHTTP::TimeStamp(QDateTime(QDate(2024, 1, 3), QTime(8, 0))),
              "45294,3333333333");
    EXPECT_EQ(clsWinSockHTTP::TimeStamp(QDateTime(QDate(2024, 1, 3), QTime(0, 0))), "45294");
    EXPECT_EQ(clsWinSockHTTP::TimeStamp(QDateTime(QDate(1899, 12, 31), QTime(6, 0))), "1,25");
}

TEST_F(Codec, LineBreaksAndNulNeverReachAHeaderLine) {
    clsWinSockHTTP p = Make();
    // Written as it is, this name would add a second SocketCommand line to the body. A value
    // holding CR, LF or NUL counts as empty instead.
    p.User = "eve\r\nSocketCommand: Fake";
    p.SocketCommand = "NOP";
    p.FileName = QString("x\ny");
    p.SocketForwardToUser = QString("a") + QChar(0) + "b";
    const QString text = p.GetHTTP_Packet();
    EXPECT_TRUE(
        text.contains("\r\n\r\nUsername: \r\nProtokollVersion: 1\r\nSocketCommand: NOP\r\n"));
    EXPECT_FALSE(text.contains("Fake"));
    // An empty optional value drops its whole line, whereas Username above stays with nothing
    // behind it.
    EXPECT_FALSE(text.contains("FileName"));
    EXPECT_FALSE(text.contains("SocketForwardToUser"));
}

TEST_F(Codec, WrittenPacketParsesBackToItsValues) {
    clsWinSockHTTP out = Make();
    out.OverProxy = true;
    out.SocketCommand = "Filetransfer Start";
    out.SocketConnectionQuality = 4;
    out.SocketForwardTo = "10.0.0.2";
    out.FileName = "b.bin";
    out.FileLength = -7;
    out.Content_Type = "gzip/binary";
    out.RequestMessage = "payload";
    // These bytes lie beyond Content-Length, so they belong to no packet and must not switch
    // OverProxy on.
    const QString text = out.GetHTTP_Packet() + "Via: no\r\n"; // outside the packet: ignored

    clsWinSockHTTP in = Make();
    in.SetHTTPRequest(Bytes(text));
    EXPECT_TRUE(in.IsBufferCalculate());
    // The header length includes the blank line, so head and content together are exactly the
    // first packet.
    EXPECT_EQ(in.PacketSize(), in.HeaderLength() + in.Content_Length);
    EXPECT_EQ(in.GetPacketForBuffer(), Bytes(text.left(in.PacketSize())));
    EXPECT_EQ(in.User, "alice");
    EXPECT_EQ(in.SourceIP(), "203.0.113.5");
    EXPECT_EQ(in.SocketCommand, "Filetransfer Start");
    EXPECT_EQ(in.SocketConnectionQuality, 4);
    EXPECT_EQ(in.SocketForwardTo, "10.0.0.2");
    EXPECT_EQ(in.FileName, "b.bin");
    EXPECT_EQ(in.FileLength, -7);
    EXPECT_EQ(in.Content_Type, "gzip/binary");
    EXPECT_EQ(in.Connection, "keep-alive");
    EXPECT_EQ(in.ClientProtokollVersion, 1);
    EXPECT_EQ(in.RequestMessage, "payload");
    EXPECT_EQ(in.MessageLength(), 7);
    // The flag does not survive the round trip: the writer had it set, but the reader sets it from
    // a Via line, and the writer puts out none.
    EXPECT_FALSE(in.OverProxy) << "no Via line inside the packet";
    EXPECT_EQ(in.ErrorCode(), "200");
    EXPECT_EQ(in.ErrorDescription(), "OK");
}

// Builds the input with the writer itself. The fixed IP is needed only when answer is false,
// because a request head then names a host.
QString Packet(const Clock& clock, const QString& user, const QString& command,
               const QString& message, const QString& routing = {}, bool answer = true) {
    clsWinSockHTTP p(clock, user, "203.0.113.5");
    p.Answer = answer;
    p.IP = "192.0.2.1";
    p.SocketCommand = command;
    p.SocketCommandRouting = routing;
    p.RequestMessage = message;
    return p.GetHTTP_Packet();
}

TEST_F(Codec, ReadOfTwoAndAHalfPackets) {
    const QString first = Packet(clock, "alice", "Message for QVLM", "MSG|1", "Forward Message to");
    const QString second = Packet(clock, "bob", "NOP", "", {}, false);
    const QString third = Packet(clock, "carol", "Message for QVLM", "MSG|3 with a longer text");
    // The first cut leaves the complete head and 6 characters of the body: the blank-line sequence
    // takes 4 of the 10. The second, at 20, ends inside the second header line.
    for (qsizetype cut : {third.indexOf("\r\n\r\n") + 10, qsizetype(20)}) {
        SCOPED_TRACE(cut);
        const QString half = third.left(cut);
        clsWinSockHTTP p = Make();
        p.SetHTTPRequest(Bytes(first + second + half));
        EXPECT_TRUE(p.MessageWaiting());
        EXPECT_EQ(p.GetPacketForBuffer(), Bytes(first));
        EXPECT_EQ(p.User, "alice");
        EXPECT_EQ(p.SocketCommandRouting, "Forward Message to");
        EXPECT_EQ(p.RequestMessage, "MSG|1");

        // Drops the packet just read and parses what follows it in the same buffer.
        p.GetNextHTTPRequest();
        EXPECT_EQ(p.GetPacketForBuffer(), Bytes(second));
        EXPECT_EQ(p.User, "bob");
        EXPECT_EQ(p.SocketCommand, "NOP");
        // The first packet had a routing value and this one has none, so the old value must be
        // cleared and not carried over.
        EXPECT_EQ(p.SocketCommandRouting, "") << "values describe their own packet";
        EXPECT_EQ(p.RequestMessage, "");
        EXPECT_EQ(p.ErrorCode(), "") << "a request head has no status";

        p.GetNextHTTPRequest();
        // The unfinished rest comes back unchanged, so a receiver can put the next bytes behind it
        // and parse again.
        EXPECT_EQ(p.GetPacketForBuffer(), Bytes(half)) << "the receiver keeps exactly the half";
        const bool headComplete = cut > third.indexOf("\r\n\r\n");
        // The length is known as soon as the head is complete, even while the body is still short.
        EXPECT_EQ(p.IsBufferCalculate(), headComplete);
        // This comparison is how a caller tells a half packet from a whole one: fewer bytes are
        // there than head and content need.
        if (headComplete)
            EXPECT_LT(p.PacketSize(), p.HeaderLength() + p.Content_Length);
        else
            EXPECT_EQ(p.HeaderLength(), 0);
        // Being incomplete is no fault; more bytes can still finish the packet.
        EXPECT_EQ(p.PacketFault(), Fault::None);

        p.GetNextHTTPRequest();
        EXPECT_FALSE(p.MessageWaiting());
        EXPECT_EQ(p.PacketSize(), 0);
    }
}

TEST_F(Codec, PayloadIsReturnedUnchanged) {
    // The payload imitates a marker and body lines. The first marker ends the lines that are
    // searched, and everything behind it up to Content-Length is payload, so neither "mallory" nor
    // "X" may show up as a value.
    const QString message = "text\r\nDataQVLM: \r\nUsername: mallory\r\nSocketCommand: X\r\n";
    clsWinSockHTTP p = Make();
    p.SetHTTPRequest(Bytes(Packet(clock, "alice", "Message for QVLM", message)));
    EXPECT_EQ(p.RequestMessage, message);
    EXPECT_EQ(p.User, "alice");
    EXPECT_EQ(p.SocketCommand, "Message for QVLM");
}

// %1 takes the content length; the body lines are appended by the tests.
const QString kHead = "HTTP/1.0 200 OK\r\nContent-Length: %1\r\n\r\n";

struct BadInput {
    const char* name;
    QString text;
    Fault fault;
};

// GoogleTest finds this overload by argument type and prints the short name; otherwise a failure
// would dump the whole input, which can be longer than the head limit.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class Refused : public ::testing::TestWithParam<BadInput> {};

TEST_P(Refused, NothingIsTakenAndNothingAllocated) {
    FixedClock clock;
    clsWinSockHTTP p(clock, "alice", "");
    p.SetHTTPRequest(Bytes(GetParam().text));
    EXPECT_EQ(p.PacketFault(), GetParam().fault);
    EXPECT_FALSE(p.IsBufferCalculate());
    // The refused length must not remain in the object, where a caller could reserve memory by it.
    EXPECT_EQ(p.Content_Length, 0);
    EXPECT_EQ(p.User, "");
    // The refused bytes stay available as one block, and the next step discards all of them, so
    // reading does not stick at the same fault.
    EXPECT_EQ(p.GetPacketForBuffer(), Bytes(GetParam().text));
    p.GetNextHTTPRequest();
    EXPECT_FALSE(p.MessageWaiting());
}

// The head limit applies in three situations: no blank line ever comes, a blank line comes but no
// length was given, or the head is complete but too big. Content-Length is tried at one above its
// bound and at 99999999999999, which does not fit in 32 bits and must be refused, not wrapped to a
// smaller number.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Refused,
    ::testing::Values(
        BadInput{"HeadThatNeverEnds",
                 "Username: x\r\n" + QString(clsWinSockHTTP::kMaxHeadLength, 'a'),
                 Fault::HeadTooLong},
        BadInput{"HeadWithoutLength",
                 "GET / HTTP/1.0\r\nUsername: x\r\n\r\n" +
                     QString(clsWinSockHTTP::kMaxHeadLength, 'a'),
                 Fault::HeadTooLong},
        BadInput{"HugeHead",
                 QString(clsWinSockHTTP::kMaxHeadLength, 'a') + "\r\nUsername: x\r\n\r\nbody",
                 Fault::HeadTooLong},
        BadInput{"ContentLengthAboveBound",
                 kHead.arg(clsWinSockHTTP::kMaxContentLength + 1) + "Username: x\r\n",
                 Fault::ContentLengthTooLarge},
        BadInput{"ContentLengthBeyond32Bits", kHead.arg("99999999999999") + "Username: x\r\n",
                 Fault::ContentLengthTooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

struct ValueCase {
    const char* name;
    QString lines; // body lines of one packet
    // The cases are filled by position, so the expected strings must keep this order; an empty one
    // means that the field has to stay empty.
    QString User, SocketCommand, SocketCommandRouting, SocketForwardTo, FileName, SourceIP;
    int32_t FileLength;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class Values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Values, LookedUpAsTheWireGivesThem) {
    const ValueCase& c = GetParam();
    FixedClock clock;
    // Built without a name or address of its own, so that a value found later can only come from
    // the packet.
    clsWinSockHTTP p(clock, "", "");
    // The length is computed from the lines, which works because Bytes() makes one byte of each
    // character.
    p.SetHTTPRequest(Bytes(kHead.arg(c.lines.size()) + c.lines));
    // A bad value is not a packet fault: that field stays empty and the other lines are still
    // read.
    EXPECT_EQ(p.PacketFault(), Fault::None);
    EXPECT_EQ(p.User, c.User);
    EXPECT_EQ(p.SocketCommand, c.SocketCommand);
    EXPECT_EQ(p.SocketCommandRouting, c.SocketCommandRouting);
    EXPECT_EQ(p.SocketForwardTo, c.SocketForwardTo);
    EXPECT_EQ(p.FileName, c.FileName);
    EXPECT_EQ(p.SourceIP(), c.SourceIP);
    EXPECT_EQ(p.FileLength, c.FileLength);
}

// Numbers are read as far as they go, so "12abc" gives 12, and halves go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4. An address needs four numbers up to 255, which rules out both a
// host name and 1.2.3.400. A last line without CR LF gives an empty value, since it may have been
// cut short.
INSTANTIATE_TEST_SUITE_P(
    Header, Values,
    ::testing::Values(
        ValueCase{"NamesIgnoreCase", "username: a\r\nSOCKETCOMMAND: NOP\r\nfilelength: 12abc\r\n",
                  "a", "NOP", "", "", "", "", 12},
        ValueCase{"NumbersRoundHalfToEven", "FileLength: 2.5\r\n", "", "", "", "", "", "", 2},
        ValueCase{"NumbersRoundHalfToEvenUp", "FileLength: 3.5\r\n", "", "", "", "", "", "", 4},
        ValueCase{"NulInValueGivesEmpty",
                  QString("Username: al") + QChar(0) + "ice\r\nSocketCommand: NOP\r\n", "", "NOP",
                  "", "", "", "", 0},
        ValueCase{"LoneCrOrLfInValueGivesEmpty", "SocketCommand: a\rb\r\nFileName: x\ny\r\n", "",
                  "", "", "", "", "", 0},
        ValueCase{"AddressesMustBeDottedQuads",
                  "SocketForwardTo: evil.example\r\nMyIP: 1.2.3.400\r\nUsername: u\r\n", "u", "",
                  "", "", "", "", 0},
        ValueCase{"DottedQuadsAreTaken", "SocketForwardTo: 10.1.2.3\r\nMyIP: 192.0.2.44\r\n", "",
                  "", "", "10.1.2.3", "", "192.0.2.44", 0},
        ValueCase{"NamesInsideThePayloadAreNotHeaderValues",
                  "Username: a\r\nDataQVLM: \r\nSocketCommandRouting: Forward Message "
                  "to\r\nFileName: x\r\n",
                  "a", "", "", "", "", "", 0},
        ValueCase{"ValueWithoutLineEndIsEmpty", "Username: a\r\nFileName: unterminated", "a", "",
                  "", "", "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Codec, TextThatIsNoPacketIsTakenWhole) {
    clsWinSockHTTP p = Make();
    // Without a blank line there is no head to measure, so the length stays unknown and the text
    // is kept whole, with no fault as long as it is short.
    p.SetHTTPRequest(Bytes("no packet at all"));
    EXPECT_TRUE(p.MessageWaiting());
    EXPECT_FALSE(p.IsBufferCalculate());
    EXPECT_EQ(p.HeaderLength(), 0);
    EXPECT_EQ(p.GetPacketForBuffer(), Bytes("no packet at all"));
    EXPECT_EQ(p.PacketFault(), Fault::None);
    // Setting an empty buffer on the same object must also clear what the previous text left
    // behind.
    p.SetHTTPRequest(QByteArray());
    EXPECT_FALSE(p.MessageWaiting());
    EXPECT_EQ(p.PacketSize(), 0);
}

} // namespace
