#pragma once

#include <cstdint>

// Twips per screen pixel on each axis, as the program measured them at
// start-up; the controls convert between their twips and pixels with them.
struct TwipsPerPixel {
    int32_t X = 15;
    int32_t Y = 15;
};
