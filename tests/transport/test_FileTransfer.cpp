#include "tests/support/QStringPrinter.h"
#include "tests/transport/WinSockMember.h"

#include "transport/clsSocket.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QTimer>

namespace {

const QString kA = "127.0.0.2", kB = "127.0.0.3", kC = "127.0.0.4";
constexpr int kTrailer = 37;

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Pattern(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 251) & 0xFF);
    return b;
}

// The main window's pump timer: every member's heartbeat every 25 ms while
// the object lives.
class HeartBeats {
public:
    explicit HeartBeats(std::vector<WinSockMember*> members) : members_(std::move(members)) {
        timer_.setInterval(25);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (WinSockMember* m : members_)
                m->ws->HeartBeat();
            ++calls;
        });
        timer_.start();
    }
    int calls = 0;

private:
    std::vector<WinSockMember*> members_;
    QTimer timer_;
};

// alice (the sender) and bob (the receiver), who list each other; the
// transfer goes over a connection of its own beside the ordinary one.
struct FileTransfer : ::testing::Test {
    uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port};
    WinSockMember b{"bob", kB, port};
    QTemporaryDir dir;
    QString source, dest;

    void SetUp() override {
        a.peers.listed["bob"] = {kB};
        b.peers.listed["alice"] = {kA};
        QDir().mkpath(dir.filePath("out"));
        QDir().mkpath(dir.filePath("in"));
        source = dir.filePath("out/data.bin");
        dest = dir.filePath("in/data.bin");
        // Budget 400000 characters per second: chunks of 50000 every 4
        // heartbeat calls (or less when the send buffer is smaller).
        a.app.modWinsock.UploadBandwidth = 400000;
    }

    // The ordinary connection, opened by opener.
    void Connect(WinSockMember& opener, WinSockMember& other, const QString& otherIP) {
        ASSERT_TRUE(opener.Send("hello", otherIP, other.app.modWinsock.LocalNick))
            << opener.Log().right(3000).toStdString();
        ASSERT_TRUE(WaitFor([&] { return other.events.Count("IncomingData|hello|") == 1; }));
    }

    // Offer from alice, accepted by bob once announced.
    void OfferAndAccept(int size) {
        WriteAll(source, Pattern(size));
        ASSERT_TRUE(a.ws->clsWinSock_SendFile(source, kB, "bob", "Filetransfer will starting"));
        const QString announced =
            "IncomingFile|127.0.0.2|alice|data.bin|" + QString::number(size + kTrailer);
        ASSERT_TRUE(WaitFor([&] { return b.events.Has(announced); }))
            << b.events.lines.join("\n").toStdString();
        ASSERT_TRUE(b.ws->clsWinSock_SendFile(dest, kA, "alice", "Filetransfer OK"));
    }

    bool Done(WinSockMember& m, const QString& line, int maxMs = 10000) {
        return WaitFor([&] { return m.events.Has(line); }, maxMs);
    }
    QString SentDone() const { return "FileTransferComplete|127.0.0.3|bob|" + source + "|0|0"; }
    QString ReceivedDone() const { return "FileTransferComplete|127.0.0.2|alice|" + dest + "|0|0"; }
};

TEST_F(FileTransfer, AFileArrivesByteIdenticalEncryptedAndPaced) {
    a.app.modCrypt.Keys.AddKey(kB, "bob", "a session key of alice and bob");
    b.app.modCrypt.Keys.AddKey(kA, "alice", "a session key of alice and bob");
    Connect(a, b, kB);
    HeartBeats beats({&a, &b});
    const int size = 300000;
    OfferAndAccept(size);
    ASSERT_TRUE(Done(b, ReceivedDone())) << b.events.lines.join("\n").toStdString();
    ASSERT_TRUE(Done(a, SentDone()));
    EXPECT_EQ(Sha256(ReadAll(dest)), Sha256(Pattern(size)));

    // Paced: one chunk of the plan every FileChunkInterval heartbeat calls.
    const modWinsock& m = a.app.modWinsock;
    ASSERT_GT(m.FileChunkSize, 0);
    const int chunks = (size + kTrailer + m.FileChunkSize - 1) / m.FileChunkSize;
    EXPECT_GT(a.events.Count("FiletransferProgress|127.0.0.3|bob|"), 1);
    EXPECT_GE(beats.calls, (chunks - 1) * m.FileChunkInterval);
    EXPECT_EQ(m.RunningFileSends, 0);
    // The receiver closes the file connection; the sender's ends quietly.
    EXPECT_TRUE(WaitFor([&] { return a.UsedSlots() == 1 && b.UsedSlots() == 1; }));
    EXPECT_EQ(a.events.Count("FileTransferComplete|"), 1);
    EXPECT_EQ(b.events.Count("FileTransferComplete|"), 1);
    EXPECT_EQ(a.events.Count("ClientDisconnected|"), 0);
}

TEST_F(FileTransfer, TheReceiverConnectsBackWhenItOpenedTheOrdinaryConnection) {
    Connect(b, a, kA);
    HeartBeats beats({&a, &b});
    OfferAndAccept(5000);
    ASSERT_TRUE(Done(b, ReceivedDone()));
    EXPECT_EQ(ReadAll(dest), Pattern(5000));
    EXPECT_TRUE(a.Logged("FILETRANSFER_STILL_CONNECT", 1));
    EXPECT_TRUE(b.Logged("Create FiletransferSocket für alice", 1));
}

TEST_F(FileTransfer, NoReverseConnectionWhenTheReceiverDoesNotListTheSender) {
    b.peers.listed.clear();
    Connect(b, a, kA);
    WriteAll(source, Pattern(100));
    EXPECT_FALSE(a.ws->clsWinSock_SendFile(source, kB, "bob", "Filetransfer will starting"));
    EXPECT_TRUE(a.Logged("FILETRANSFER_RECONNECT_FAILD", 3));
    EXPECT_EQ(b.events.Count("IncomingFile|"), 0);
}

TEST_F(FileTransfer, AReverseConnectionThatNeverComesEndsTheOfferAfterTenSeconds) {
    RawPeer peer("127.0.0.3", "127.0.0.2", port);
    ASSERT_TRUE(peer.connected);
    ASSERT_TRUE(peer.Send(Packet("bob", "Message for QVLM", "hi")));
    ASSERT_TRUE(WaitFor([&] { return a.events.Count("IncomingData|hi|") == 1; }));
    WriteAll(source, Pattern(100));
    // The wait sees eleven seconds pass.
    QTimer::singleShot(300, [&] { a.clock->offset += 11000; });
    EXPECT_FALSE(a.ws->clsWinSock_SendFile(source, kB, "bob", "Filetransfer will starting"));
    EXPECT_TRUE(a.Logged("RemoteHost hat kein FT Reconnect gemacht.", 3));
    EXPECT_TRUE(peer.ReadContains("SocketCommand: Filetransfer please Connect ME"));
}

TEST_F(FileTransfer, NoOfferWithoutAConnectionAndNoAcceptOrAbortWithoutATransfer) {
    WriteAll(source, Pattern(100));
    EXPECT_FALSE(a.ws->clsWinSock_SendFile(source, kB, "bob", "Filetransfer will starting"));
    EXPECT_TRUE(a.ws->clsWinSock_Filetransfer_Abort(kB, "bob"));
    EXPECT_FALSE(a.ws->clsWinSock_SendFile(dest, kB, "bob", "Filetransfer OK"));
    EXPECT_EQ(a.UsedSlots(), 0);
    EXPECT_EQ(b.UsedSlots(), 0);
}

TEST_F(FileTransfer, AFileTooLargeToHoldIsNotOffered) {
    Connect(a, b, kB);
    QFile big(source);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(clsSocket::kMaxTransferLength))); // sparse
    big.close();
    EXPECT_FALSE(a.ws->clsWinSock_SendFile(source, kB, "bob", "Filetransfer will starting"));
    EXPECT_EQ(a.UsedSlots(), 1);
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(b.events.Count("IncomingFile|"), 0);
}

// Aborted by either side in the middle: both learn it, and a file already
// standing under the destination name keeps its bytes.
TEST_F(FileTransfer, AnAbortByEitherSideLeavesAnExistingFileUntouched) {
    for (const bool byReceiver : {true, false}) {
        SCOPED_TRACE(byReceiver ? "receiver aborts" : "sender aborts");
        a.events.lines.clear();
        b.events.lines.clear();
        WriteAll(dest, "old content");
        a.app.modWinsock.UploadBandwidth = 40000; // slow: about 5000 bytes a call
        Connect(a, b, kB);
        HeartBeats beats({&a, &b});
        OfferAndAccept(200000);
        ASSERT_TRUE(WaitFor([&] { return b.events.Count("FiletransferProgress|") >= 2; }));
        if (byReceiver) {
            EXPECT_TRUE(b.ws->clsWinSock_Filetransfer_Abort(kA, "alice"));
            ASSERT_TRUE(
                WaitFor([&] { return a.events.Has("FileTransferComplete|127.0.0.3|bob||1|0"); }));
        } else {
            EXPECT_TRUE(a.ws->clsWinSock_Filetransfer_Abort(kB, "bob"));
            ASSERT_TRUE(
                WaitFor([&] { return b.events.Has("FileTransferComplete|127.0.0.2|alice||1|0"); }));
        }
        EXPECT_TRUE(WaitFor(
            [&] { return a.SlotOf("bob", true) > 1000 && b.SlotOf("alice", true) > 1000; }));
        EXPECT_TRUE(WaitForQuiet());
        EXPECT_EQ(ReadAll(dest), "old content");
        EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files), QStringList{"data.bin"});
        EXPECT_EQ(a.events.Count("FileTransferComplete|"), byReceiver ? 1 : 0);
        EXPECT_EQ(b.events.Count("FileTransferComplete|"), byReceiver ? 0 : 1);
        EXPECT_EQ(a.app.modWinsock.RunningFileSends, 0);
    }
}

// A peer of its own making, speaking to bob on a fresh connection.
struct FileFromRawPeer : FileTransfer {
    RawPeer peer{"127.0.0.2", "127.0.0.3", port};

    QString Offer(const QString& name, const QString& length) {
        QString text = Packet("alice", "Filetransfer will starting", {}, [&](clsWinSockHTTP& p) {
            p.FileName = name;
            p.FileLength = 1;
        });
        // The length as the peer writes it, even beyond 32 bits; the body
        // grows by its extra digits.
        const int contentLength = text.section("Content-Length: ", 1).section("\r\n", 0, 0).toInt();
        text.replace("Content-Length: " + QString::number(contentLength),
                     "Content-Length: " + QString::number(contentLength + length.size() - 1));
        return text.replace("FileLength: 1\r\n", "FileLength: " + length + "\r\n");
    }
    QString Start() { return Packet("alice", "Filetransfer Start"); }
    // A file of 1000 bytes offered and announced.
    void Offered() {
        ASSERT_TRUE(peer.Send(Offer("data.bin", "1037")));
        ASSERT_TRUE(Done(b, "IncomingFile|127.0.0.2|alice|data.bin|1037"));
    }
    // ... and accepted by bob.
    void OfferAccepted() {
        ASSERT_NO_FATAL_FAILURE(Offered());
        ASSERT_TRUE(b.ws->clsWinSock_SendFile(dest, kA, "alice", "Filetransfer OK"));
        ASSERT_TRUE(peer.ReadContains("SocketCommand: Filetransfer OK"));
    }
    // The plain image of a file sent without a key.
    static QByteArray Image(const QByteArray& file) { return file + QByteArray(kTrailer, '\0'); }
};

TEST_F(FileFromRawPeer, DataThatComesWithTheStartPacketIsKept) {
    ASSERT_TRUE(peer.connected);
    const QByteArray file = Pattern(1000);
    ASSERT_NO_FATAL_FAILURE(OfferAccepted());
    HeartBeats beats({&b});
    ASSERT_TRUE(peer.Send(Start() + ansi::FromBytes(Image(file))));
    ASSERT_TRUE(Done(b, ReceivedDone()));
    EXPECT_EQ(ReadAll(dest), file);
}

TEST_F(FileFromRawPeer, ADropInTheMiddleLeavesNoFileAndTheOldOneStands) {
    WriteAll(dest, "old content");
    ASSERT_NO_FATAL_FAILURE(OfferAccepted());
    HeartBeats beats({&b});
    ASSERT_TRUE(peer.Send(Start() + ansi::FromBytes(Image(Pattern(1000)).left(500))));
    ASSERT_TRUE(
        WaitFor([&] { return b.events.Count("FiletransferProgress|127.0.0.2|alice|500|0") == 1; }));
    peer.Close();
    ASSERT_TRUE(Done(b, "FileTransferComplete|127.0.0.2|alice|" + dest + "|0|1"));
    EXPECT_EQ(ReadAll(dest), "old content");
    EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files), QStringList{"data.bin"});
}

TEST_F(FileFromRawPeer, ASenderThatGoesQuietEndsTheReceiveAfterThirtySeconds) {
    WriteAll(dest, "old content");
    ASSERT_NO_FATAL_FAILURE(OfferAccepted());
    HeartBeats beats({&b});
    ASSERT_TRUE(peer.Send(Start() + QString(100, 'x')));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("FiletransferProgress|") == 1; }));
    Settle(100);
    EXPECT_EQ(b.events.Count("FileTransferComplete|"), 0);
    b.clock->offset += 31000;
    ASSERT_TRUE(Done(b, "FileTransferComplete|127.0.0.2|alice|" + dest + "|0|1"));
    EXPECT_TRUE(b.Logged("Error beim Empfang FT in Class", 4));
    EXPECT_EQ(ReadAll(dest), "old content");
    EXPECT_TRUE(peer.ReadUntil([&](const QString&) { return peer.peerClosed; }));
}

// Offers bob does not take: the connection ends, nothing is announced.
TEST_F(FileFromRawPeer, OffersOutOfBoundsAreRefused) {
    const struct {
        const char* name;
        const char* length;
    } cases[] = {
        {"data.bin", "1099511627776"}, // 1 TB: no 32-bit value
        {"data.bin", "2000000000"},    // above what is held in memory
        {"data.bin", "36"},            // shorter than the cipher trailer
        {"..", "1037"},
        {"dir/", "1037"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.length);
        RawPeer offerer("127.0.0.2", "127.0.0.3", port);
        ASSERT_TRUE(offerer.Send(Offer(c.name, c.length)));
        ASSERT_TRUE(offerer.ReadUntil([&](const QString&) { return offerer.peerClosed; }));
    }
    EXPECT_EQ(b.events.Count("IncomingFile|"), 0);
    EXPECT_EQ(b.LogCount("File offer refused, length out of bounds: 0", 3), 1);
}

TEST_F(FileFromRawPeer, AnOfferedPathIsReducedToItsName) {
    ASSERT_TRUE(peer.Send(Offer("..\\..\\C:evil.sh", "1037")));
    EXPECT_TRUE(Done(b, "IncomingFile|127.0.0.2|alice|evil.sh|1037"));
    EXPECT_EQ(clsWinSock::SafeOfferedName("/etc/passwd"), "passwd");
    EXPECT_EQ(clsWinSock::SafeOfferedName("a/b\\."), "");
}

// The whole file arrived, but no file of that name can be made: the receiver
// learns that it failed, not that it is complete.
TEST_F(FileFromRawPeer, AFileThatCannotBeSavedIsReportedFailed) {
    dest = dir.filePath("in/" + QString(300, 'n'));
    ASSERT_NO_FATAL_FAILURE(OfferAccepted());
    HeartBeats beats({&b});
    ASSERT_TRUE(peer.Send(Start() + ansi::FromBytes(Image(Pattern(1000)))));
    ASSERT_TRUE(WaitFor([&] { return b.events.Count("FileTransferComplete|") == 1; }));
    EXPECT_EQ(b.events.lines.filter("FileTransferComplete|"),
              QStringList{"FileTransferComplete|127.0.0.2|alice|" + dest + "|0|1"});
    EXPECT_TRUE(b.Log().contains("File not saved: " + dest));
    EXPECT_TRUE(b.Logged("Error beim Empfang FT in Class", 4));
    EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files), QStringList{});
}

// A name longer than a file system holds (255 bytes) is shortened at the
// offer, keeping its start and its extension, so that the file can be saved
// under the name announced.
TEST_F(FileFromRawPeer, ANameTooLongForTheFileSystemIsShortenedAtTheOffer) {
    const struct {
        QString offered, announced;
    } cases[] = {
        {QString(300, 'n') + ".txt", QString(236, 'n') + ".txt"},
        {QString(200, u'\u00e4'), QString(120, u'\u00e4')}, // two bytes each
        {QString(250, 'n') + "." + QString(50, 'e'), QString(240, 'n')},
        {QString(240, 'n'), QString(240, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        RawPeer offerer("127.0.0.2", "127.0.0.3", port);
        b.events.lines.clear();
        ASSERT_TRUE(offerer.Send(Offer(c.offered, "1037")));
        ASSERT_TRUE(WaitFor([&] { return b.events.Count("IncomingFile|") == 1; }));
        EXPECT_EQ(b.events.lines.filter("IncomingFile|"),
                  QStringList{"IncomingFile|127.0.0.2|alice|" + c.announced + "|1037"});
    }
    dest = dir.filePath("in/" + cases[0].announced);
    ASSERT_TRUE(peer.Send(Offer(cases[0].offered, "1037")));
    ASSERT_TRUE(Done(b, "IncomingFile|127.0.0.2|alice|" + cases[0].announced + "|1037"));
    ASSERT_TRUE(b.ws->clsWinSock_SendFile(dest, kA, "alice", "Filetransfer OK"));
    ASSERT_TRUE(peer.ReadContains("SocketCommand: Filetransfer OK"));
    HeartBeats beats({&b});
    ASSERT_TRUE(peer.Send(Start() + ansi::FromBytes(Image(Pattern(1000)))));
    ASSERT_TRUE(Done(b, ReceivedDone()));
    EXPECT_EQ(ReadAll(dest), Pattern(1000));
}

TEST_F(FileFromRawPeer, AStartThatWasNotAcceptedWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(Offered());
    HeartBeats beats({&b});
    ASSERT_TRUE(peer.Send(Start() + ansi::FromBytes(Image(Pattern(1000)))));
    ASSERT_TRUE(peer.ReadUntil([&](const QString&) { return peer.peerClosed; }));
    EXPECT_TRUE(WaitForQuiet());
    EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files), QStringList{});
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("data.bin")));
}

// An "OK" for an offer bob never made must not make him send the file the
// peer's own offer named.
TEST_F(FileFromRawPeer, AnAcceptWithoutAnOfferSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Offered());
    ASSERT_TRUE(peer.Send(Packet("alice", "Filetransfer OK")));
    ASSERT_TRUE(WaitFor([&] { return b.Logged("File accept without an offer ignored", 3); }));
    EXPECT_TRUE(WaitForQuiet());
    peer.ReadUntil([](const QString&) { return false; }, 100);
    EXPECT_FALSE(peer.received.contains("Filetransfer Start"));
    EXPECT_EQ(b.events.Count("FileTransferComplete|"), 0);
}

// Two sends at the default budget share it: chunks of 938 every 4 calls;
// a budget too small to halve keeps the chunk and doubles the interval.
TEST(FileSendPlan, RunningSendsShareTheBudget) {
    const uint16_t port = FreePort();
    WinSockMember a{"alice", kA, port, 1000, false};
    modWinsock& m = a.app.modWinsock;
    m.SendBufferSize = 8192;
    const struct {
        int32_t budget;
        int32_t change;
        int32_t chunk, interval;
    } steps[] = {
        {15000, +1, 1875, 4}, {15000, +1, 938, 4}, {15000, -1, 1875, 4},
        {15000, -1, 1875, 4}, {6000, +1, 750, 4},  {6000, +1, 750, 9},
    };
    for (const auto& s : steps) {
        m.UploadBandwidth = s.budget;
        if (s.change > 0)
            a.ws->AddFileTransferSend();
        else
            a.ws->RemoveFileTransferSend();
        EXPECT_EQ(m.FileChunkSize, s.chunk) << s.budget << " " << m.RunningFileSends;
        EXPECT_EQ(m.FileChunkInterval, s.interval) << s.budget << " " << m.RunningFileSends;
    }
    m.UploadBandwidth = 0;
    a.ws->RemoveFileTransferSend();
    EXPECT_EQ(m.UploadBandwidth, 3000);
}

} // namespace
