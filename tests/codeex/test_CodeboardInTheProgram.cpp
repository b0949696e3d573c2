#include "codeboard/DlgCodeboard.h"
#include "platform/UserPaths.h"
#include "shell/App.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/TestApp.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// A damaged history file costs the start one box; the program goes on,
// receives codes and at its end writes a new file beside the kept one.
TEST(CodeboardInTheProgram, DamagedHistoryIsKeptAndTheRunGoesOn) {
    PrivateHome home;
    const QString path = UserPaths::HistoryFolder() + "codehistory.xml";
    ASSERT_TRUE(QDir().mkpath(UserPaths::HistoryFolder()));
    const QByteArray damaged = "<codeboard><code name=\"a\" from=\"bob\">Dim x";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    TestFakes fakes;
    {
        App app{fakes.Take()};
        ASSERT_TRUE(app.modMain.Main());
        ASSERT_EQ(fakes.ui->boxes.size(), 1);
        EXPECT_EQ(fakes.ui->boxes.front().title, "Fehler");
        ASSERT_TRUE(app.Codeboard);
        EXPECT_EQ(app.modConnection.Context.Codeboard, app.Codeboard.get());

        app.Codeboard->GotCode("bob", "id_1", "Dim y", "Neu", false);
        EXPECT_EQ(app.Codeboard->txtCode->toPlainText(), "Dim y");
        EXPECT_EQ(app.Codeboard->sbrCodeInfo->text(), "1 Zeile");
        // The sound setting of a received code.
        EXPECT_EQ(fakes.sound->played.size(), 1);
        EXPECT_TRUE(fakes.sound->played.value(0).endsWith("sound/gotcode.wav"));
        app.modMain.ShutDown();
        EXPECT_EQ(ReadAll(path),
                  "<codeboard><code name=\"Neu\" xml:space=\"preserve\" from=\"bob\">Dim "
                  "y</code></codeboard>");
        // The end shows no further box (the fakes go with the program).
        EXPECT_EQ(fakes.ui->boxes.size(), 1);
    }
    EXPECT_EQ(ReadAll(path + ".unlesbar"), damaged);
}
