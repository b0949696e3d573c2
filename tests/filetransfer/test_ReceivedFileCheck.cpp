/*
 * Checks which received files may be handed to the desktop, using real files in a temporary folder
 * because the decision rests on name, content and mode together. A helper writes each file with
 * exact bytes and permissions, and the check is then asked about its path.
 */
#include "chat/ReceivedFileCheck.h"

#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {
// The mode is set explicitly after writing, so the result does not depend on the umask. A failed
// open is reported with EXPECT because ASSERT cannot be used in a function that returns a value.
QString Make(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
             QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    file.setPermissions(mode);
    return path;
}
} // namespace

// Documents go to the desktop's handler; anything that could run does not,
// whatever its name claims.
TEST(ReceivedFileCheck, OnlyDocumentsMayBeOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The literal is split after \x7f because the E of ELF would otherwise be read as another hex
    // digit.
    const QByteArray elf("\x7f"
                         "ELF\x02\x01\x01\0",
                         8);
    const auto execute = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // One sign is enough to refuse: notes2.txt differs from notes.txt by its mode alone.
    const struct {
        QString path;
        bool mayOpen;
    } cases[] = {
        {Make(dir, "notes.txt", "Hallo\n"), true},
        {Make(dir, "picture.png", png), true},
        {Make(dir, "report.pdf", "%PDF-1.4\n"), true},
        {Make(dir, "notes2.txt", "Hallo\n", execute), false},  // execute bit
        {Make(dir, "tool", elf), false},                       // a program by its bytes
        {Make(dir, "holiday.jpg", elf), false},                // named as a picture
        {Make(dir, "readme", "#!/bin/sh\nrm -rf ~\n"), false}, // a script by its bytes
        {Make(dir, "install.sh", "echo hi\n"), false},         // a script by its name
        {Make(dir, "run.py", "print(1)\n"), false},
        {Make(dir, "setup.exe", "MZ\x90\0"), false},
        {Make(dir, "SETUP.BAT", "echo\r\n"), false},
        {Make(dir, "letter.doc.exe", "x"), false},
        {Make(dir, "app.desktop", "[Desktop Entry]\nExec=xterm\n"), false},
        {Make(dir, "entry", "[Desktop Entry]\nType=Application\nExec=xterm\n"), false},
        {dir.filePath("missing.txt"), false},
        {dir.path(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReceivedFileCheck::MayOpen(c.path), c.mayOpen) << c.path.toStdString();
}

TEST(ReceivedFileCheck, ALinkIsNotFollowed) {
    QTemporaryDir dir;
    // The target itself would pass, so the refusal below can come from the link alone.
    const QString target = Make(dir, "notes.txt", "Hallo\n");
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.txt")));
    EXPECT_FALSE(ReceivedFileCheck::MayOpen(dir.filePath("link.txt")));
}
