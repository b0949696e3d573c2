#pragma once

// A history folder in a temporary home, the writer with settings and a wall
// clock the test sets, and the chat colours.

#include "chat/ChatHistoryWriter.h"
#include "chat/ModChatLogFormat.h"
#include "platform/Clock.h"
#include "protocol/ClientRecord.h"
#include "protocol/modClient.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RecordingClientSinks.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class WallClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2024, 3, 3), QTime(9, 5)};
};

// The chat colours of the chat window: remote 50,90,150; own 120,160,210;
// text 50,50,50; system 180,180,180; date heading 250,0,0.
inline ChatLogColors TestColors() {
    ChatLogColors c;
    c.RemoteName = QColor(50, 90, 150);
    c.LocalName = QColor(120, 160, 210);
    c.MessageText = QColor(50, 50, 50);
    c.SystemText = QColor(180, 180, 180);
    c.DateHeader = QColor(250, 0, 0);
    return c;
}

class HistoryFixture : public ::testing::Test {
protected:
    HistoryFixture() {
        client.HistoryFolder = home.path() + QStringLiteral("/MessageHistory/");
        settings.values["MessageWindow\\SaveHistory"] = "1";
    }

    void Write(const QString& member, const QString& text, const QString& name,
               const QString& time) {
        ClientRecord record;
        record.NickName = member;
        writer.WriteMessageHistory(record, text, name, time);
    }
    QByteArray Bytes(const QString& file) const {
        QFile f(client.HistoryFolder + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A history of Max's, two days, as the chat window writes it: own,
    // remote and system lines, peer text with markup of both kinds, a
    // two-line message, backslashes, double spaces and characters above 127.
    QString WriteFixture() {
        clock.now = QDateTime(QDate(2024, 3, 3), QTime(9, 5));
        Write("Max", "Max hat den Chat betreten.", "System", "09:05");
        Write("Max", "Hallo Max! Pfad C:\\Daten\\neu {x}", "Local", "09:06");
        Write("Max", QString::fromUtf8("<script>alert(1)</script> & {\\rtf1} \\'41 Grüße"), "Max",
              "09:07");
        Write("Max", "zwei\r\nZeilen  mit zwei Leerzeichen", "Max", "09:08");
        clock.now = QDateTime(QDate(2024, 3, 4), QTime(0, 1));
        Write("Max", "\\n als Text, \\| auch", "a&b", "00:01");
        Write("Max", QString::fromUtf8("€ und lone\nLF"), "Local", "00:02");
        return client.HistoryFolder + "Max.txt";
    }
    QStringList Files() const {
        return QDir(client.HistoryFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir home;
    MemorySettings settings;
    WallClock clock;
    modClient client;
    ChatHistoryWriter writer{{&settings, &clock, &client}};
};
