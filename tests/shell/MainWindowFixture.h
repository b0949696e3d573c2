#pragma once

#include "tests/shell/ShellMember.h"

#include <gtest/gtest.h>

// The private home comes first: the member's files are made in it.
struct WithPrivateHome {
    PrivateHome home;
};

// One member in a private home. Its connections leave from a loopback
// address, so a peer address a test names is never reached beyond this
// machine: the connect fails at once.
class MainWindowFixture : public ::testing::Test, public WithPrivateHome, public ShellMember {
protected:
    MainWindowFixture() { app.modWinsock.Sockets.BindAddress = "127.0.0.2"; }
};
