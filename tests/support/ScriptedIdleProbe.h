#pragma once

#include "platform/IdleProbe.h"

// An idle probe whose pointer and keys the test sets.
class ScriptedIdleProbe : public IdleProbe {
public:
    QPoint CursorPos() override { return cursor; }
    bool WatchedInputSincePoll() override { return std::exchange(keys, false); }

    QPoint cursor;
    // Reported once by the next poll.
    bool keys = false;
};
