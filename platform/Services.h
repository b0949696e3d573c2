#pragma once

#include "platform/Clock.h"
#include "platform/DesktopService.h"
#include "platform/IdleProbe.h"
#include "platform/Pump.h"
#include "platform/RandomSource.h"
#include "platform/SoundService.h"
#include "platform/UiService.h"

#include <memory>

// The services one program instance is given: real ones in the program,
// fakes in tests. Owned by the instance's App.
struct Services {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Pump> pump;
    std::unique_ptr<RandomSource> random;
    std::unique_ptr<UiService> ui;
    std::unique_ptr<SoundService> sound;
    std::unique_ptr<IdleProbe> idle;
    // May be missing: nothing is opened then.
    std::unique_ptr<DesktopService> desktop;

    // The real services of the program.
    static Services Real();
};
