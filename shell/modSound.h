#pragma once

#include "protocol/IEventSound.h"

#include <QString>

class App;

// The event sounds: five sound settings, loaded from the settings, and the
// player of one sound setting ("1,path" plays, "0,path" is off, a path alone
// plays; a relative path lies in the program's install data folder).
class modSound : public IEventSound {
public:
    explicit modSound(App& app) : app_(app) {}

    void LoadSoundSettings();
    // Plays asynchronously; a setting that cannot be played beeps instead.
    void PlayEventSound(const QString& setting);
    // The sound setting of that event.
    void PlayEventSound(EventSound sound) override;

    QString SoundGotMsg;
    QString SoundGotFile;
    QString SoundGotCode;
    QString SoundGotStateMsg;
    QString SoundGotNewUsr;

private:
    App& app_;
};
