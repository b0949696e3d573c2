#pragma once

#include <functional>

// Runs a handler at an event boundary (timer tick, socket notification, UI
// handler): an exception is reported on stderr and stops there.
void GuardEvent(const char* where, const std::function<void()>& handler);
