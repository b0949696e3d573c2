/*
 * Builds the real services in dependency order: the clock must exist before the pump, and the pump
 * before the dialogs that wait on it.
 */
#include "platform/Services.h"

Services Services::Real() {
    Services s;
    s.clock = std::make_unique<Clock>();
    s.pump = std::make_unique<Pump>(*s.clock);
    s.random = std::make_unique<RandomSource>();
    s.ui = std::make_unique<QtUiService>(s.pump.get());
    s.sound = std::make_unique<SoundService>();
    s.idle = std::make_unique<QtIdleProbe>();
    s.desktop = std::make_unique<DesktopService>();
    return s;
}
