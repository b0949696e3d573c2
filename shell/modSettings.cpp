/*
 * Serves settings as text from one CIni store, backed by a table of defaults. InitSettings makes
 * the store, reads and writes go through it, and CloseSettings saves the main window's state and
 * placement and gives the store up. After that ReadSetting still answers with defaults, while
 * writes and the path queries throw. Encrypted values take the same way with a modCrypt step in
 * between.
 */
#include "shell/modSettings.h"

#include "platform/vb.h"
#include "platform/VbError.h"
#include "shell/App.h"

// clang-format off
const std::array<modSettings::Default, 50> modSettings::Defaults = {{
    {"Position\\Left", "3000"},
    {"Position\\Top", "2400"},
    {"Position\\Width", "2900"},
    {"Position\\Height", "5200"},
    {"ChatWin\\Remember", "0"},
    {"ChatWin\\Width", "7500"},
    {"ChatWin\\Height", "5000"},
    {"ChatWin\\Split", "65"},
    {"Startup\\WithSystem", "0"},
    {"Startup\\Minimized", "0"},
    {"WindowMode\\State", "0"},
    {"WindowMode\\MDI", "0"},
    {"WindowMode\\AlwaysOnTop", "0"},
    {"MessageWindow\\Mode", "0"},
    {"MessageWindow\\SaveHistory", "0"},
    {"MessageWindow\\CodeWinFixPos", "0"},
    {"MessageWindow\\CodeWinLeft", "0"},
    {"MessageWindow\\CodeWinTop", "0"},
    {"MessageWindow\\CodeWinWidth", "9500"},
    {"MessageWindow\\CodeWinHeight", "6900"},
    {"MessageWindow\\MsgStyleNG", "1"},
    {"MessageWindow\\CreateCodeLog", "1"},
    {"AwaySys\\Active", "1"},
    {"AwaySys\\Away", "5"},
    {"AwaySys\\LongAway", "15"},
    {"User\\Name", ""},
    {"User\\Password", ""},
    {"User\\LogIn", "0"},
    {"Sound\\AlwaysOn", "1"},
    {"Sound\\GotMsg", "1,sound\\gotmsg.wav"},
    {"Sound\\GotNewUsr", "1,sound\\gotnewUsr.wav"},
    {"Sound\\GotCode", "1,sound\\gotcode.wav"},
    {"Sound\\GotFile", "1,sound\\filetransfer.wav"},
    {"Proxy\\Enabled", "0"},
    {"Proxy\\Server", "127.0.0.1"},
    {"Proxy\\Port", "8080"},
    {"Proxy\\Override", ""},
    {"Proxy\\User", ""},
    {"Proxy\\Password", ""},
    {"Connection\\Max", "1000"},
    {"Connection\\BandWidthDL", "768"},
    {"Connection\\BandWidthUL", "128"},
    {"ClientRelationship\\Friends", ""},
    {"ClientRelationship\\Unwanted", ""},
    {"ClientRelationship\\BlockUnknown", "0"},
    {"ClientRelationship\\AllowAuth", "0"},
    {"Messages\\Break", "Oh Mann, ich brauch mal 'ne Pause"},
    {"Messages\\Away", "Ich bin gleich wieder da"},
    {"Messages\\LongAway", "Ich bin mal für längere Zeit weg"},
    {"Messages\\Busy", "Jetzt bitte nicht stören, ich bin gerade am debuggen"},
}};
// clang-format on

void modSettings::InitSettings(const QString& path) {
    Settings = std::make_unique<CIni>();
    if (!path.isEmpty())
        Settings->SetIniPath(path);
}

// Turns a missing store into a VbError, which ReadSetting swallows and the other callers pass on.
CIni& modSettings::Open() const {
    if (!Settings)
        throw VbError(91, QStringLiteral("Die Einstellungen sind geschlossen"),
                      QStringLiteral("modSettings"));
    return *Settings;
}

QString modSettings::ReadSetting(const QString& section, const QString& key) {
    const QString stored = Settings ? Settings->IniRead(section, key, {}) : QString();
    if (!stored.isEmpty())
        return stored;
    const QString def = GetDefaultSetting(section + u'\\' + key);
    try {
        // Once written back, a non-empty default is found as a stored value on the next read.
        Open().IniWrite(section, key, def);
    } catch (const VbError&) {
        // The default is returned all the same.
    }
    return def;
}

void modSettings::WriteSetting(const QString& section, const QString& key, const QString& value) {
    // An empty name returns before Open, so it raises no error even when the store is closed.
    if (section.isEmpty() || key.isEmpty())
        return;
    Open().IniWrite(section, key, value);
}

QString modSettings::ReadEncryptedSetting(const QString& section, const QString& key) {
    // Reverses WriteEncryptedSetting: Base64 first, then the cipher. A default goes through both
    // steps too, so one added for an encrypted key has to be in its encoded form.
    const QString stored = ReadSetting(section, key);
    try {
        return app_.modCrypt.DecryptSetting(app_.modCrypt.Base64Decode(stored));
    } catch (const VbError&) {
        return {};
    }
}

void modSettings::WriteEncryptedSetting(const QString& section, const QString& key,
                                        const QString& value) {
    if (section.isEmpty() || key.isEmpty())
        return;
    const QString stored = app_.modCrypt.Base64Encode(app_.modCrypt.EncryptSetting(value));
    Open().IniWrite(section, key, stored);
}

QString modSettings::GetDefaultSetting(const QString& sectionKey) {
    // The keys join section and name with one backslash, as ReadSetting builds them. fromUtf8
    // matters because some values hold umlauts.
    for (const Default& d : Defaults)
        if (sectionKey == QString::fromUtf8(d.key))
            return QString::fromUtf8(d.value);
    return {};
}

QString modSettings::GetUserPath() const {
    return Open().UserPath();
}

QString modSettings::GetFileTransferPath() const {
    return Open().FileTransferPath();
}

// Moving the store into a local empties Settings before the first write and destroys the store on
// every way out. A second call finds nothing to save and returns.
void modSettings::CloseSettings(const MainWindowPlacement& placement) {
    // The store closes even when a write fails; the failure goes on.
    const std::unique_ptr<CIni> closing = std::move(Settings);
    if (!closing)
        return;
    closing->IniWrite("WindowMode", "State", QString::number(placement.state));
    // A minimised window keeps the placement saved earlier, which the next start reads back
    // through ReadPlacement.
    if (placement.state == 1)
        return;
    closing->IniWrite("Position", "Left", vb::StrSingle(placement.left));
    closing->IniWrite("Position", "Top", vb::StrSingle(placement.top));
    closing->IniWrite("Position", "Width", vb::StrSingle(placement.width));
    closing->IniWrite("Position", "Height", vb::StrSingle(placement.height));
}
