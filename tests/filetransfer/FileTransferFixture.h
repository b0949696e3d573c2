#pragma once

#include "chat/FileTransferModel.h"
#include "platform/DesktopService.h"
#include "protocol/IFileTransferTransport.h"
#include "tests/support/OffsetClock.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The connection object as the window calls it: every call written down
// as "SendFile|path|ip|nick|command" or "Abort|ip|nick".
class RecordingFileTransport : public IFileTransferTransport {
public:
    bool clsWinSock_SendFile(const QString& file, const QString& ip, const QString& user,
                             const QString& command) override {
        calls << QStringList{"SendFile", file, ip, user, command}.join('|');
        return sendAnswer;
    }
    bool clsWinSock_Filetransfer_Abort(const QString& ip, const QString& user) override {
        calls << QStringList{"Abort", ip, user}.join('|');
        return true;
    }
    QStringList calls;
    bool sendAnswer = true;
};

class RecordingDesktop : public DesktopService {
public:
    bool OpenDocument(const QString& path) override {
        opened << path;
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

// A download folder of its own, the fakes around one model, and the steps
// of a transfer as the client model and the transport drive them.
class FileTransferFixture : public ::testing::Test, public IFileTransferView {
protected:
    static constexpr int32_t kLength = 1037; // a file of 1000 bytes

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        clock.Stop();
    }

    QString Folder() const { return dir.path() + "/"; }

    FileTransferModel& Make() {
        model = std::make_unique<FileTransferModel>(
            FileTransferContext{&ui, &transport, &desktop, &settings, &clock, Folder()}, *this);
        return *model;
    }
    // The client model's order: Sending, FileName, NickName, RemoteIP, FileLength.
    FileTransferModel& Offered(bool sending, const QString& name, int32_t length = kLength) {
        FileTransferModel& m = model ? *model : Make();
        m.SetSending(sending);
        m.SetFileName(name);
        m.SetNickName("bob");
        m.SetRemoteIP("10.0.0.2");
        m.SetFileLength(length);
        return m;
    }
    // The transport's writing of the complete file under the destination.
    void Arrive(const QByteArray& bytes = "payload", const QString& path = {}) const {
        QFile file(path.isEmpty() ? model->DstFilename() : path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void Seconds(int n) { clock.offset += 1000 * n; }
    QStringList Titles() const {
        QStringList titles;
        for (const ScriptedUi::Box& box : ui.boxes)
            titles << box.title;
        return titles;
    }
    QString Written() const {
        QStringList written;
        // Reads of a missing key leave an empty value behind.
        for (const auto& [key, value] : settings.values)
            if (!value.isEmpty())
                written << key + "=" + value;
        return written.join(',');
    }

    // IFileTransferView
    void Unload() override { ++unloads; }
    void SetFlashing(bool on) override { flashing = on; }
    void Refresh() override { ++refreshes; }

    QTemporaryDir dir;
    ScriptedUi ui;
    RecordingFileTransport transport;
    RecordingDesktop desktop;
    MemorySettings settings;
    OffsetClock clock;
    std::unique_ptr<FileTransferModel> model;
    int unloads = 0;
    bool flashing = false;
    int refreshes = 0;
};
