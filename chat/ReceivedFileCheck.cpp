/*
 * Decides whether a file on disk may be opened, by refusing at the first sign that it could run.
 * MayOpen asks for the file's kind, permissions and extension first, and reads its content only
 * when those pass. One hit in any test is enough to refuse, whatever the others would say.
 */
#include "chat/ReceivedFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace ReceivedFileCheck {

namespace {
// Programs of the sender's system by extension (lower case).
const QStringList kProgramExtensions = {"exe", "com", "cmd", "bat", "pif",      "scr",
                                        "msi", "vbs", "js",  "jse", "wsf",      "ps1",
                                        "lnk", "jar", "sh",  "run", "appimage", "desktop"};

// Types whose handler runs them, or hands them to something that does.
const QStringList kRunnableTypes = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-perl",
    "text/x-python",
    "text/x-python3",
    "application/x-ruby",
    "application/javascript",
    "application/x-java-archive",
    "application/x-executable-script",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/x-deb",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/x-csh",
    "application/x-tcl",
    "application/x-php",
    "application/x-lua",
};

// A file that cannot be opened for reading counts as one that runs, so MayOpen refuses it.
bool RunsByHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(4);
    // The literal is split because the E of ELF would otherwise be read as another hex digit of
    // \x7f. A file shorter than four bytes cannot equal it, but can still match "#!" or "MZ".
    return head.startsWith("#!") ||
           head == QByteArray("\x7f"
                              "ELF",
                              4) ||
           head.startsWith("MZ");
}

// inherits also matches types derived from a listed one, so the list need not name each subtype.
bool RunnableType(const QString& path) {
    const QMimeDatabase db;
    // By name and by content: either may be what the handler goes by.
    for (const QMimeType& type : {db.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                                  db.mimeTypeForFile(path, QMimeDatabase::MatchContent)})
        for (const QString& runnable : kRunnableTypes)
            if (type.inherits(runnable))
                return true;
    return false;
}
} // namespace

bool MayOpen(const QString& path) {
    const QFileInfo info(path);
    // isFile follows a link to its target, so links need their own test.
    if (!info.isFile() || info.isSymLink())
        return false;
    constexpr auto kExecute = QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (info.permissions() & kExecute)
        return false;
    // suffix is the part after the last dot: "photo.jpg.EXE" gives "exe" once lowered.
    if (kProgramExtensions.contains(info.suffix().toLower()))
        return false;
    return !RunsByHeader(path) && !RunnableType(path);
}

} // namespace ReceivedFileCheck
