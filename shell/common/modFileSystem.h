#pragma once

#include <QString>

// File and folder tests and the creation of a folder path. Inside the
// program "/" is the separator; a "\" in a path is read as "/". A network
// path is one that begins with two separators ("//server/share/...").
class modFileSystem {
public:
    // Lower-case text after the last full stop, "" when there is none.
    static QString GetFileExtension(const QString& path);
    // "/" appended, every "\" made "/", then every "//" collapsed once, left
    // to right (a leading "//" too).
    static QString NormalizeFolderPath(const QString& path);
    // Each of / \ : * ? " < > | replaced by "_".
    static QString GetSafeFileName(const QString& name);
    static bool FileExists(const QString& path);
    static bool FolderExists(const QString& path);
    // Creates every missing folder of path; path is rewritten with "/"
    // separators and without a long-path prefix. False on the first failure
    // (folders made before it stay) and for a server without a share.
    static bool CreateFolderPath(QString& path);
    // Makes path with its missing parents; the folder itself is made (or
    // set) private to the user (mode 0700), never open to others for a
    // moment. False when it cannot be made.
    static bool CreatePrivateFolder(const QString& path);
    // 0: not a network path; 1: a server without a share; -1: split into
    // root ("//server/share") and rest. path loses a long-path prefix.
    static int SplitUncPath(QString& path, QString& root, QString& rest);
    // "//?/UNC/" (any case) becomes "//"; else a leading "//?/" is removed.
    static QString RemoveLongPathPrefix(const QString& path);

private:
    static bool WalkAndCreate(QString start, const QStringList& pieces);
};
