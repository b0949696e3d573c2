#include "shell/App.h"

App::App(Services s)
    : services(std::move(s)), clock(*services.clock), pump(*services.pump),
      random(*services.random), ui(*services.ui), sound(*services.sound), modMain(*this),
      modSound(*this) {}

App::~App() = default;
