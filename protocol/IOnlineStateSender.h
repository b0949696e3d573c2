#pragma once

#include <cstdint>

// Tells the community server the own new state and refreshes the member
// list (the server session of the connection module).
class IOnlineStateSender {
public:
    virtual void SendOnlineState(int32_t state) = 0;

protected:
    ~IOnlineStateSender() = default;
};
