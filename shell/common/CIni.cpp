/*
 * Reads and writes single values of the settings.ini in the user's folder and turns a failed write
 * into a VbError. SetIniPath redirects the file only; the folders stay.
 */
#include "shell/common/CIni.h"

#include "platform/Ini.h"
#include "platform/UserPaths.h"
#include "platform/VbError.h"
#include "shell/common/modFileSystem.h"

// iniPath_ is built from userPath_, which must therefore stay declared before it.
CIni::CIni()
    : userPath_(UserPaths::UserFolder()), iniPath_(userPath_ + "settings.ini"),
      fileTransferPath_(UserPaths::ReceivedFilesFolder()) {
    // A copy, so the stored path stays unchanged whatever the call does to its argument.
    QString user = userPath_;
    modFileSystem::CreateFolderPath(user);
    QString received = fileTransferPath_;
    modFileSystem::CreateFolderPath(received);
}

QString CIni::IniRead(const QString& section, const QString& key, const QString& def) const {
    return ini::Read(iniPath_, section, key, def);
}

void CIni::IniWrite(const QString& section, const QString& key, const QString& value) {
    if (!ini::Write(iniPath_, section, key, value))
        throw VbError(VbError::ProgramError + 1,
                      QStringLiteral("Die Einstellung %1/%2 kann nicht in %3 geschrieben werden")
                          .arg(section, key, iniPath_),
                      QStringLiteral("CIni"));
}
