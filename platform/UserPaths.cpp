/*
 * Works out folder paths from the XDG variables, the home folder and the program's location. The
 * functions build strings and create no folder; callers append names directly, which is why the
 * closing slash matters.
 */
#include "platform/UserPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace UserPaths {
namespace {

QString WithSlash(QString path) {
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// The fallback must bring its own closing slash. With home /home/u, an unset or relative variable
// and ".config/" give /home/u/.config/.
QString XdgBase(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    // XDG base folders given as relative paths are ignored, as the desktop does.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return WithSlash(value);
    return WithSlash(QDir::homePath()) + fallbackBelowHome;
}

QString ProgramFolder(const char* variable, const QString& fallback) {
    return XdgBase(variable, fallback) + "Quorvel/Dovadarav/";
}

} // namespace

QString UserFolder() {
    return ProgramFolder("XDG_CONFIG_HOME", ".config/");
}
QString HistoryFolder() {
    return ProgramFolder("XDG_DATA_HOME", ".local/share/") + "MessageHistory/";
}
QString SocketLogFolder() {
    return ProgramFolder("XDG_STATE_HOME", ".local/state/") + "SocketLog/";
}
QString RegistryFolder() {
    return XdgBase("XDG_CONFIG_HOME", ".config/") + "Quorvel/";
}

QString ReceivedFilesFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        docs = QDir::homePath() + "/Documents";
    return WithSlash(docs) + "Meine empfangenen Dateien/";
}

QString InstallDataFolder() {
    // Qt knows the program's folder only once an application object exists; before that the
    // current folder stands in. From /opt/q/bin the cleaned path is
    // /opt/q/share/quorvel-dovadarav/.
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return WithSlash(QDir::cleanPath(exeDir + "/../share/quorvel-dovadarav"));
}

QString RuntimeFolder() {
    const QString value = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return WithSlash(value);
    // The user id keeps the folders of different users apart in the shared temporary folder.
    return WithSlash(QDir::tempPath()) + "quorvel-" + QString::number(getuid()) + "/";
}

QString Normalize(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

} // namespace UserPaths
