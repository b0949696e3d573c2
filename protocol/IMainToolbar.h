#pragma once

#include <QString>

// The main window's toolbar as the own-state change sets it.
class IMainToolbar {
public:
    // The image of the button keyed "State": a key of the state image list.
    virtual void SetStateButtonImage(const QString& ImageKey) = 0;

protected:
    ~IMainToolbar() = default;
};
