#pragma once

#include "platform/Services.h"
#include "platform/SoundService.h"
#include "tests/support/ScriptedUi.h"

#include <QStringList>
#include <QTemporaryDir>

// Records the sounds instead of playing them.
class RecordingSound : public SoundService {
public:
    bool Play(const QString& file) override {
        played << file;
        return playable;
    }
    void Beep() override { ++beeps; }

    QStringList played;
    int beeps = 0;
    bool playable = true;
};

// The services of one test instance: real clock, pump and random source, a
// scripted UI and a recording sound. The fakes stay reachable after the
// services are handed to an App.
struct TestFakes {
    TestFakes();
    Services Take();

    ScriptedUi* ui;
    RecordingSound* sound;

private:
    Services services_;
};

// A private HOME and XDG folders for one test: every per-user file of the
// program lands below it. The environment is restored at the end.
class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    QString Path() const { return dir_.path(); }
    QString SettingsFile() const;

private:
    QTemporaryDir dir_;
    QList<QPair<QByteArray, QByteArray>> saved_;
};
