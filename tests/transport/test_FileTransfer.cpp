#include "tests/support/QStringPrinter.h"
#include "tests/transport/WinSockMember.h"

#include "transport/clsSocket.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QTimer>
#include <sys/mount.h>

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
        // Budget 400000 characters per second: chunks of 50000 every 125 ms
        // (or less when the send buffer is smaller).
        a.app.modWinsock.UploadBandwidth = 400000;
    }

    // The ordinary connection, opened by opener.
    void Connect(WinSockMember& opener, WinSockMember& other, const QString& otherIP) {
        ASSERT_TRUE(opener.Send("hello", otherIP, other.app.modWinsock.LocalNick))
            << opener.Log().right(3000).toStdString();
        ASSERT_TRUE(WaitFor([&] { return other.events.Count("IncomingData|hello|") == 1; }));
    }

    // Offer from alice, accepted by bob once announced (an earlier offer of
    // the same size was announced in the same words).
    void OfferAndAccept(int size) {
        WriteAll(source, Pattern(size));
        const QString announced =
            "IncomingFile|127.0.0.2|alice|data.bin|" + QString::number(size + kTrailer);
        const int before = b.events.lines.count(announced);
        ASSERT_TRUE(a.ws->clsWinSock_SendFile(source, kB, "bob", "Filetransfer will starting"));
        ASSERT_TRUE(WaitFor([&] { return b.events.lines.count(announced) > before; }))
            << b.events.lines.join("\n").toStdString();
        ASSERT_TRUE(b.ws->clsWinSock_SendFile(dest, kA, "alice", "Filetransfer OK"));
    }

    // Every file in bob's folder, temporary ones included.
    QStringList InFolder() const {
        return QDir(dir.filePath("in")).entryList(QDir::Files | QDir::Hidden | QDir::System);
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

    // In chunks of the plan.
    EXPECT_GT(a.events.Count("FiletransferProgress|127.0.0.3|bob|"), 1);
    EXPECT_EQ(a.app.modWinsock.RunningFileSends, 0);
    // The receiver closes the file connection; the sender's ends quietly.
    EXPECT_TRUE(WaitFor([&] { return a.UsedSlots() == 1 && b.UsedSlots() == 1; }));
    EXPECT_EQ(a.events.Count("FileTransferComplete|"), 1);
    EXPECT_EQ(b.events.Count("FileTransferComplete|"), 1);
    EXPECT_EQ(a.events.Count("ClientDisconnected|"), 0);
}

// The steps keep the budget on the steady clock, whatever the heartbeat
// does: alice's clock stands still and the test moves it beat by beat. Over
// one simulated second from the first chunk the chunks add up to the budget
// within 5 %, with beats on time, late or skipped; while the plan's interval
// is longer than the gaps, no step sends more than one chunk of the plan.
TEST_F(FileTransfer, PacedStepsMoveTheBudgetWhateverTheBeatsDo) {
    // Gaps between beats in ms: on time, or late ones (45 then 5) and
    // skipped ones (50, 75) in the first half of the second.
    const std::vector<int> onTime(40, 25);
    std::vector<int> irregular = {25, 25, 45, 5, 45, 5, 45, 5, 50, 25, 75, 45, 5, 45, 5, 25, 50};
    irregular.resize(60, 25);
    const struct {
        const char* what;
        int32_t budget;
        int32_t sendBuffer; // 0: as the socket reports it
        const std::vector<int>& gaps;
    } cases[] = {
        {"128 KBit/s, beats on time", 15000, 0, onTime},
        {"128 KBit/s, beats late and skipped", 15000, 0, irregular},
        {"several chunks a beat, beats late and skipped", 400000, 4096, irregular},
    };
    Connect(a, b, kB);
    const auto fileSocket = [](WinSockMember& m, const QString& peer) {
        const int32_t slot = m.SlotOf(peer, true);
        return slot < m.ws->NoSlot() ? m.ws->Slot(slot).Socket : nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modWinsock& m = a.app.modWinsock;
        m.UploadBandwidth = c.budget;
        ASSERT_NO_FATAL_FAILURE(OfferAndAccept(3 * c.budget));
        ASSERT_TRUE(WaitFor([&] { return a.ws->Slot(a.SlotOf("bob", true)).FileSending; }));
        if (c.sendBuffer > 0) {
            m.SendBufferSize = c.sendBuffer;
            a.ws->AddFileTransferSend(); // the plan anew for this buffer
            a.ws->RemoveFileTransferSend();
        }
        const auto sender = fileSocket(a, "bob");
        ASSERT_TRUE(sender);
        a.clock->Stop();
        int32_t before = 0, mostInOneStep = 0;
        const auto beat = [&](int gap) {
            a.clock->offset += gap;
            a.ws->HeartBeat();
            mostInOneStep = std::max(mostInOneStep, sender->BytesSent() - before);
            before = sender->BytesSent();
            // bob takes it all before the next beat.
            ASSERT_TRUE(WaitFor([&] {
                b.ws->HeartBeat();
                const auto receiver = fileSocket(b, "alice");
                return receiver && receiver->BytesReceived() == sender->BytesSent();
            }));
        };
        for (int i = 0; i < 100 && sender->BytesSent() == 0; ++i)
            ASSERT_NO_FATAL_FAILURE(beat(25));
        ASSERT_GT(sender->BytesSent(), 0);
        mostInOneStep = sender->BytesSent();
        int elapsed = 0;
        for (const int gap : c.gaps) {
            if (elapsed + gap >= 1000)
                break;
            elapsed += gap;
            ASSERT_NO_FATAL_FAILURE(beat(gap));
        }
        EXPECT_NEAR(sender->BytesSent(), c.budget, 0.05 * c.budget)
            << "chunk " << m.FileChunkSize << " every " << m.FileChunkInterval << " us";
        if (m.FileChunkInterval > 75000)
            EXPECT_EQ(mostInOneStep, m.FileChunkSize);
        else
            EXPECT_GT(mostInOneStep, m.FileChunkSize);

        a.clock->Go();
        ASSERT_TRUE(a.ws->clsWinSock_Filetransfer_Abort(kB, "bob"));
        ASSERT_TRUE(WaitFor([&] { return !fileSocket(a, "bob") && !fileSocket(b, "alice"); }));
    }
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

// The file streams through in chunks on both sides: byte-identical for every
// size, the chunks' edges included (the plan's chunk is 64 KiB, so images of
// 64 KiB - 1 to + 1 and files of that size), and for a few MiB.
TEST_F(FileTransfer, FilesOfEverySizeArriveByteIdentical) {
    a.app.modCrypt.Keys.AddKey(kB, "bob", "a session key of alice and bob");
    b.app.modCrypt.Keys.AddKey(kA, "alice", "a session key of alice and bob");
    Connect(a, b, kB);
    HeartBeats beats({&a, &b});
    const int chunk = 64 * 1024;
    for (const int size : {chunk - kTrailer - 1, chunk - kTrailer, chunk - kTrailer + 1, chunk - 1,
                           chunk, chunk + 1, 3 * 1024 * 1024 + 5}) {
        SCOPED_TRACE(size);
        a.events.lines.clear();
        b.events.lines.clear();
        a.app.modWinsock.UploadBandwidth = size > 2 * chunk ? 64 * chunk : 8 * chunk;
        ASSERT_NO_FATAL_FAILURE(OfferAndAccept(size));
        ASSERT_TRUE(Done(b, ReceivedDone())) << b.events.lines.join("\n").toStdString();
        EXPECT_EQ(Sha256(ReadAll(dest)), Sha256(Pattern(size)));
        EXPECT_EQ(InFolder(), QStringList{"data.bin"});
        if (size < 2 * chunk) {
            EXPECT_EQ(a.app.modWinsock.FileChunkSize, chunk);
        }
        EXPECT_TRUE(WaitFor([&] { return a.UsedSlots() == 1 && b.UsedSlots() == 1; }));
    }
}

// A key that does not fit shows only once the image is whole: nothing is
// saved, no temporary file stays.
TEST_F(FileTransfer, AFileUnderAnotherKeyLeavesNoFile) {
    a.app.modCrypt.Keys.AddKey(kB, "bob", "alice's key");
    b.app.modCrypt.Keys.AddKey(kA, "alice", "bob's key");
    Connect(a, b, kB);
    HeartBeats beats({&a, &b});
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(100000));
    ASSERT_TRUE(
        WaitFor([&] { return b.events.Count("FileTransferComplete|127.0.0.2|alice|") == 1; }));
    EXPECT_TRUE(b.Logged("File not saved: " + dest + ", the key does not fit", 4));
    EXPECT_EQ(InFolder(), QStringList{});
}

// A small file system of its own, mounted for the test and always unmounted.
class SmallDisk {
public:
    SmallDisk(const QString& path, const char* size) : path_(QFile::encodeName(path)) {
        const QByteArray options = QByteArray("size=") + size;
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// A disk that fills up ends the transfer with the system's error in the log
// and leaves neither the file nor a temporary file.
TEST_F(FileTransfer, AFullDiskEndsTheTransferAndLeavesNoFile) {
    SmallDisk disk(dir.filePath("in"), "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    a.app.modCrypt.Keys.AddKey(kB, "bob", "a session key of alice and bob");
    b.app.modCrypt.Keys.AddKey(kA, "alice", "a session key of alice and bob");
    a.app.modWinsock.UploadBandwidth = 4 * 1024 * 1024;
    Connect(a, b, kB);
    HeartBeats beats({&a, &b});
    ASSERT_NO_FATAL_FAILURE(OfferAndAccept(3 * 1024 * 1024));
    ASSERT_TRUE(Done(b, "FileTransferComplete|127.0.0.2|alice|" + dest + "|0|1"))
        << b.events.lines.join("\n").toStdString();
    EXPECT_TRUE(b.Logged("File not saved: " + dest + ", write failed: No space left on device", 4));
    EXPECT_TRUE(b.Logged("Error beim Empfang FT in Class", 4));
    EXPECT_EQ(InFolder(), QStringList{});
    EXPECT_TRUE(WaitFor([&] { return a.UsedSlots() == 1 && b.UsedSlots() == 1; }));
    EXPECT_EQ(a.app.modWinsock.RunningFileSends, 0);
}

// Beyond the wire's signed 32-bit length nothing is offered.
TEST_F(FileTransfer, AFileBeyondTheWiresLengthIsNotOffered) {
    Connect(a, b, kB);
    QFile big(source);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(clsSocket::kMaxTransferLength) - kTrailer + 1)); // sparse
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
        EXPECT_EQ(InFolder(), QStringList{"data.bin"});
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
    EXPECT_EQ(InFolder(), QStringList{"data.bin"});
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
        {"data.bin", "2147483648"},    // 2 GiB: no signed 32-bit value
        {"data.bin", "36"},            // shorter than the cipher trailer
        {"data.bin", "-1037"},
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
    EXPECT_EQ(b.LogCount("File offer refused, length out of bounds: 0", 3), 2);
    // The longest the wire can announce is taken: the file streams to disk.
    ASSERT_TRUE(peer.Send(Offer("data.bin", "2147483647")));
    EXPECT_TRUE(Done(b, "IncomingFile|127.0.0.2|alice|data.bin|2147483647"));
}

TEST_F(FileFromRawPeer, AnOfferedPathIsReducedToItsName) {
    ASSERT_TRUE(peer.Send(Offer("..\\..\\C:evil.sh", "1037")));
    EXPECT_TRUE(Done(b, "IncomingFile|127.0.0.2|alice|evil.sh|1037"));
    EXPECT_EQ(clsWinSock::SafeOfferedName("/etc/passwd"), "passwd");
    EXPECT_EQ(clsWinSock::SafeOfferedName("a/b\\."), "");
    EXPECT_EQ(clsWinSock::SafeOfferedName(QString("re\x01port\n.txt\x7f")), "re_port_.txt_");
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
    EXPECT_EQ(InFolder(), QStringList{});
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

// Two sends at the default budget share it: chunks of 938 every 125 ms
// each; a budget too small to halve keeps the chunk and doubles the interval.
// The interval is the time a chunk takes at the send's share (microseconds).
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
        {15000, +1, 1875, 125000}, {15000, +1, 938, 125067}, {15000, -1, 1875, 125000},
        {15000, -1, 1875, 125000}, {6000, +1, 750, 125000},  {6000, +1, 750, 250000},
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
