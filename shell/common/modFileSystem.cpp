/*
 * Tests and makes folders and takes path texts apart, keeping no state between calls.
 * CreateFolderPath turns the separators into "/", lets SplitUncPath tell a network path from an
 * ordinary one, and hands a start and its pieces to WalkAndCreate, which makes one level at a
 * time. SplitUncPath and RemoveLongPathPrefix look only for "/", so a path with "\" must be
 * converted first.
 */
#include "shell/common/modFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString modFileSystem::GetFileExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

QString modFileSystem::NormalizeFolderPath(const QString& path) {
    QString p = path + u'/';
    p.replace(u'\\', u'/');
    p.replace(QStringLiteral("//"), QStringLiteral("/"));
    return p;
}

QString modFileSystem::GetSafeFileName(const QString& name) {
    QString safe = name;
    for (QChar c : QStringLiteral("/\\:*?\"<>|"))
        safe.replace(c, u'_');
    return safe;
}

bool modFileSystem::FileExists(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool modFileSystem::FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString modFileSystem::RemoveLongPathPrefix(const QString& path) {
    // Tested first because this prefix also begins with "//?/": "//?/UNC/server/share" becomes
    // "//server/share", where the shorter rule would leave "UNC/server/share".
    if (path.startsWith(QStringLiteral("//?/UNC/"), Qt::CaseInsensitive))
        return QStringLiteral("//") + path.mid(8);
    if (path.startsWith(QStringLiteral("//?/")))
        return path.mid(4);
    return path;
}

int modFileSystem::SplitUncPath(QString& path, QString& root, QString& rest) {
    path = RemoveLongPathPrefix(path);
    if (!path.startsWith(QStringLiteral("//")))
        return 0;
    // The server name has at least one character.
    const qsizetype serverEnd = path.indexOf(u'/', 3);
    if (serverEnd < 0 || serverEnd == path.size() - 1)
        return 1;
    // "//server/share/a/b" gives the root "//server/share" and the rest "a/b".
    const qsizetype shareEnd = path.indexOf(u'/', serverEnd + 1);
    root = shareEnd < 0 ? path : path.left(shareEnd);
    rest = shareEnd < 0 ? QString() : path.mid(shareEnd + 1);
    return -1;
}

bool modFileSystem::WalkAndCreate(QString start, const QStringList& pieces) {
    for (const QString& piece : pieces) {
        // An empty piece, as after a trailing "/", ends the walk as a success.
        if (piece.isEmpty())
            break;
        start += u'/' + piece;
        if (!FolderExists(start) && !QDir().mkdir(start))
            return false;
    }
    return true;
}

bool modFileSystem::CreateFolderPath(QString& path) {
    path.replace(u'\\', u'/');
    QString root, rest;
    switch (SplitUncPath(path, root, rest)) {
    case 0: {
        // "C:/a/b" starts at "C:" and walks "a" and "b"; "/a" starts at the empty text, so its
        // first step is "/a".
        const QStringList pieces = path.split(u'/');
        return WalkAndCreate(pieces.first(), pieces.mid(1));
    }
    case -1:
        if (rest.isEmpty())
            return FolderExists(root);
        return WalkAndCreate(root, rest.split(u'/'));
    default:
        return false;
    }
}

bool modFileSystem::CreatePrivateFolder(const QString& path) {
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // absolutePath drops a trailing "/", so path() below yields the parent and not the folder
    // itself.
    const QString folder = QDir(path).absolutePath();
    if (!QFileInfo(folder).isDir() &&
        (!QDir().mkpath(QFileInfo(folder).path()) || !QDir().mkdir(folder, owner)))
        return false;
    return QFile::setPermissions(folder, owner);
}
