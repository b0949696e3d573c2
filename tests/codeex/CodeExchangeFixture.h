#pragma once

#include "codeboard/CodeExchange.h"
#include "platform/Clock.h"
#include "protocol/IEventSound.h"
#include "protocol/modClient.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedUi.h"

#include <QStringList>
#include <QTemporaryDir>

// A wall clock that stands where the test puts it.
class FixedClock : public Clock {
public:
    QDateTime Now() const override { return now; }
    QDateTime now{QDate(2004, 1, 1), QTime(0, 0)};
};

// The window's side: what it was told, and the selection it answers.
class RecordingExchangeView : public ICodeExchangeView {
public:
    std::optional<Selection> SelectedCurrentCode() const override { return selected; }
    void SetStatusText(const QString& text) override { calls << "status:" + text; }
    void ShowCurrentCode(const QString& code) override { calls << "show:" + code; }
    void Flash() override { calls << "flash"; }
    std::optional<Selection> selected;
    QStringList calls;
};

class RecordingEventSound : public IEventSound {
public:
    void PlayEventSound(EventSound sound) override { played << int(sound); }
    QList<int> played;
};

// A chat window as the exchange sends through it.
class RecordingCodeSender : public ICodeSender {
public:
    explicit RecordingCodeSender(QStringList& sent, QString name)
        : sent_(sent), name_(std::move(name)) {}
    void SendCode(const QString& receiver, const QString& uid, const QString& code,
                  const QString& title) override {
        sent_ << name_ + ">" + receiver + "|" + uid + "|" + title + "|" + code;
    }

private:
    QStringList& sent_;
    QString name_;
};

// The exchange of the own member "coder7", its history folder a fresh
// temporary one and CreateCodeLog "1".
struct ExchangeServices {
    ExchangeServices() {
        local.LocalNick = "coder7";
        local.HistoryFolder = folder.path() + "/";
        settings.values["MessageWindow\\CreateCodeLog"] = "1";
    }
    CodeExchangeContext Context() {
        return {&local, &clock, &settings, &ui, &sound, folder.path() + "/"};
    }
    QString HistoryPath() const { return local.HistoryFolder + "codehistory.xml"; }

    QTemporaryDir folder;
    modClient local;
    FixedClock clock;
    MemorySettings settings;
    ScriptedUi ui;
    RecordingEventSound sound;
    RecordingExchangeView view;
};
