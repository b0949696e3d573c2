#pragma once

#include "shell/common/CIni.h"
#include "shell/common/ISettings.h"

#include <array>
#include <memory>
#include <QString>

class App;

// What is saved of the main window at the end: its state (0 normal,
// 1 minimised, 2 maximised) and its placement in twips.
struct MainWindowPlacement {
    int state = 0;
    float left = 0, top = 0, width = 0, height = 0;
};

// The settings module every other part of the program calls: the one
// settings object, the built-in defaults and the rule that a missing or empty
// value reads as its default, which is then written back.
class modSettings : public ISettings {
public:
    explicit modSettings(App& app) : app_(app) {}

    struct Default {
        const char* key; // section, "\" and key name
        const char* value;
    };
    // The built-in defaults, in their order.
    static const std::array<Default, 50> Defaults;

    // Opens the store; a non-empty path replaces the settings file's path.
    void InitSettings(const QString& path);
    // The stored value, else the built-in default, which is written back
    // (a failure of the read or of the write-back is ignored).
    QString ReadSetting(const QString& section, const QString& key) override;
    // Writes when section and key are both non-empty; a failed write raises
    // an error, as does a write after the store was closed.
    void WriteSetting(const QString& section, const QString& key, const QString& value) override;
    // Reads as ReadSetting does, then Base64-decodes and decrypts; a value
    // that does not decode or decrypt reads as "".
    QString ReadEncryptedSetting(const QString& section, const QString& key);
    // Encrypts, Base64-encodes and writes, when section and key are both
    // non-empty; the empty text removes the key. A failed write raises an error.
    void WriteEncryptedSetting(const QString& section, const QString& key, const QString& value);
    // The default for "Section\Key", compared exactly; "" when there is none.
    static QString GetDefaultSetting(const QString& sectionKey);
    QString GetUserPath() const;
    QString GetFileTransferPath() const override;
    // Saves the main window's state and, unless it is minimised, its
    // placement; then closes the store. A failed write is passed on (the
    // store is closed all the same).
    void CloseSettings(const MainWindowPlacement& placement);

    std::unique_ptr<CIni> Settings;

private:
    CIni& Open() const;

    App& app_;
};
