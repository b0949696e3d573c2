#pragma once

#include <cstdint>
#include <QString>

// The tray icon as the own-state change sets it (the shell's tray class).
class ISystemTray {
public:
    // The system's build number; icons take the suffix "16" at 2195 or lower.
    virtual int32_t OSBuild() const = 0;
    // Tooltip and the picture of the state image list's entry IconKey;
    // the owner window is kept.
    virtual void SetTrayIconData(const QString& Tooltip, const QString& IconKey) = 0;

protected:
    ~ISystemTray() = default;
};
