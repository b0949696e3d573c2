#pragma once

#include "protocol/CCrypto.h"

class Clock;
class CKeys;

// The connection module's long-lived objects. The program's one cipher
// object lives here: its last time stamp keeps the stamps of every command
// text and file strictly increasing, so no two encryptions under one session
// key share a keystream.
class modConnection {
public:
    modConnection(const Clock& clock, CKeys& keys) : Crypto(clock, keys) {}

    CCrypto Crypto;
};
