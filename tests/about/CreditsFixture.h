#pragma once

#include "platform/PictureBox.h"
#include "platform/Pump.h"
#include "shell/modCredits.h"
#include "tests/support/RecordingClientSinks.h"

#include <functional>
#include <gtest/gtest.h>

// A pump whose sleeps move the test's clock by a whole frame step; OnSleep
// runs at each step, as the user's actions that arrive between two frames.
class FramePump : public Pump {
public:
    explicit FramePump(ManualClock& clock) : Pump(clock), clock_(clock) {}
    qint64 stepMs = 10;
    std::function<void()> OnSleep;

protected:
    void SleepStep(int) override {
        clock_.now += stepMs;
        if (OnSleep)
            OnSleep();
    }

private:
    ManualClock& clock_;
};

// The credits player on the test's clock, with a stage and a work surface as
// the about box gives them.
class CreditsFixture : public ::testing::Test {
protected:
    CreditsFixture() {
        stage.SetBorder(true);
        stage.SetBackColor(Qt::white);
        stage.resize(330, 200);
        text.SetBackColor(Qt::black);
    }

    // Seconds since the play began.
    double Elapsed() const { return (clock.now - start) / 1000.0; }
    void Play() {
        start = clock.now;
        credits.PlayCredits(&stage, &text);
    }

    ManualClock clock;
    FramePump pump{clock};
    modCredits credits{clock, pump};
    PictureBox stage;
    PictureBox text;
    qint64 start = 0;
};
