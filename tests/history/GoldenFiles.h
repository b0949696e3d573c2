#pragma once

// Golden files (tests/history/golden/ unless QVL_GOLDEN_DIR says another) and the outside tools
// that read them back. QVL_UPDATE_GOLDEN=1 writes the golden files anew.

#include <gtest/gtest.h>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// A test folder of its own golden files defines QVL_GOLDEN_DIR.
#ifndef QVL_GOLDEN_DIR
#define QVL_GOLDEN_DIR QVL_SOURCE_DIR "/tests/history/golden/"
#endif

inline QString GoldenPath(const QString& name) {
    return QStringLiteral(QVL_GOLDEN_DIR) + name;
}

// The bytes must equal the golden file's.
inline void ExpectGolden(const QByteArray& bytes, const QString& name) {
    QFile file(GoldenPath(name));
    if (qEnvironmentVariableIsSet("QVL_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(bytes, file.readAll()) << "differs from golden file " << name.toStdString();
}

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a tool to its end (at most 30 s).
inline ToolRun RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = "did not run: " + program.toUtf8();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Each piece occurs in text, each after the one before.
inline void ExpectInOrder(const QString& text, const QStringList& pieces) {
    qsizetype at = 0;
    for (const QString& piece : pieces) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << "\nin:\n" << text.toStdString();
        at = found + piece.size();
    }
}
