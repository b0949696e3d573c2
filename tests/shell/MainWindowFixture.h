#pragma once

#include "tests/shell/ShellMember.h"

#include <gtest/gtest.h>

// The private home comes first: the member's files are made in it.
struct WithPrivateHome {
    PrivateHome home;
};

// One member in a private home.
class MainWindowFixture : public ::testing::Test, public WithPrivateHome, public ShellMember {};
