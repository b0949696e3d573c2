#include "shell/App.h"

#include "shell/dlgMain.h"

namespace {

// Services a caller left out get the real ones.
Services Completed(Services s) {
    if (!s.sound)
        s.sound = std::make_unique<SoundService>();
    return s;
}

} // namespace

App::App(Services s)
    : services(Completed(std::move(s))), clock(*services.clock), pump(*services.pump),
      random(*services.random), ui(*services.ui), sound(*services.sound), modMain(*this),
      modSettings(*this), modSound(*this) {}

App::~App() = default;
