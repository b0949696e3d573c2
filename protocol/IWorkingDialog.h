#pragma once

#include <QString>

// The connection builder's progress windows, kept by the lower-cased nick.
class IWorkingDialog {
public:
    // Unloads the nick's progress window; a missing one is ignored.
    virtual bool EraseWorkingDialog(const QString& ChatNick) = 0;

protected:
    ~IWorkingDialog() = default;
};
