#pragma once

#include "platform/VbError.h"

#include <functional>

// The number of the VbError a call raises, 0 when it raises none.
inline long VbErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const VbError& e) {
        return e.Number;
    }
    return 0;
}
