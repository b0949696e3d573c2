#pragma once

// The event sounds the member list, its windows and the Codeboard play: the shell's sound
// module plays the sound setting of each.
enum class EventSound { GotNewUsr, GotFile, GotMsg, GotCode };

class IEventSound {
public:
    virtual void PlayEventSound(EventSound sound) = 0;

protected:
    ~IEventSound() = default;
};
