#pragma once

#include <QString>

// Where the program keeps its files. Every folder ends with "/".
namespace UserPaths {

// $XDG_CONFIG_HOME/Quorvel/Dovadarav/ (settings.ini, code.style)
QString UserFolder();
// $XDG_DATA_HOME/Quorvel/Dovadarav/MessageHistory/
QString HistoryFolder();
// $XDG_STATE_HOME/Quorvel/Dovadarav/SocketLog/
QString SocketLogFolder();
// the documents folder + "Meine empfangenen Dateien/"
QString ReceivedFilesFolder();
// ~/.config/Quorvel/ (registry.ini)
QString RegistryFolder();
// <exe>/../share/quorvel-dovadarav/ (install data)
QString InstallDataFolder();
// $XDG_RUNTIME_DIR, or a private folder in the temporary folder without one
QString RuntimeFolder();

// A stored "\" separator read as "/".
QString Normalize(const QString& path);

} // namespace UserPaths
