#pragma once

#include <QString>

// The settings object: where settings.ini and the two per-user folders lie,
// and the reading and writing of single values. Nothing is cached: every
// call goes to the file. Folder paths end with "/".
class CIni {
public:
    // Computes the paths and creates both folders (a failure is not told;
    // later writes then fail).
    CIni();

    const QString& IniPath() const { return iniPath_; }
    void SetIniPath(const QString& path) { iniPath_ = path; }
    const QString& UserPath() const { return userPath_; }
    const QString& FileTransferPath() const { return fileTransferPath_; }

    // The value, whole, or def when the file, the section or the key is missing.
    QString IniRead(const QString& section, const QString& key, const QString& def) const;
    // An empty value removes the key. Raises an error when the write fails
    // (also for CR, LF or NUL in a name or the value); the file then stays
    // as it was.
    void IniWrite(const QString& section, const QString& key, const QString& value);

private:
    QString userPath_;
    QString iniPath_;
    QString fileTransferPath_;
};
