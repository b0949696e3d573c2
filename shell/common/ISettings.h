#pragma once

#include <QString>

// What the engine classes need of the settings store: single values with
// their built-in defaults, and the folder for received files. The shell's
// settings module implements it.
class ISettings {
public:
    // The stored value, else the built-in default (which is written back).
    virtual QString ReadSetting(const QString& section, const QString& key) = 0;
    // Raises an error when the write fails; the file then stays as it was.
    virtual void WriteSetting(const QString& section, const QString& key, const QString& value) = 0;
    // The folder received files go to, ending with "/".
    virtual QString GetFileTransferPath() const = 0;

protected:
    ~ISettings() = default;
};
