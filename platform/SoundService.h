#pragma once

#include <memory>
#include <QString>

class QSoundEffect;

// Event sounds. Playing returns at once; a later sound cuts off an earlier
// one. Where no audio device exists the program stays silent.
class SoundService {
public:
    SoundService();
    virtual ~SoundService();
    // False when the file cannot be played (the caller then beeps).
    virtual bool Play(const QString& file);
    virtual void Beep();

private:
    std::unique_ptr<QSoundEffect> effect_;
};
