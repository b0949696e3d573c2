// The chat colours and the smiley table, and the pictures the build
// installs for it.

#include "chat/modChat.h"
#include "platform/UserPaths.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QImage>
#include <set>

namespace {

// red + 256 * green + 65536 * blue
uint32_t Ole(const QColor& c) {
    // Red is the lowest byte, the reverse of the usual RRGGBB notation: 0x965A32 below means red
    // 0x32, green 0x5A, blue 0x96.
    return uint32_t(c.red()) + 256u * uint32_t(c.green()) + 65536u * uint32_t(c.blue());
}

TEST(modChat, ChatColoursAreTheSixOleValues) {
    modChat chat{modChatContext{}};
    chat.InitChatColors();
    EXPECT_EQ(Ole(chat.ColorRemoteName), 0x965A32u);
    EXPECT_EQ(Ole(chat.ColorLocalName), 0xD2A078u);
    EXPECT_EQ(Ole(chat.ColorMessageText), 0x323232u);
    EXPECT_EQ(Ole(chat.ColorSystemText), 0xB4B4B4u);
    EXPECT_EQ(Ole(chat.ColorDateHeader), 0x0000FAu);
    EXPECT_EQ(Ole(chat.ColorLink), 0xC80000u);
}

TEST(modChat, SmileyTableInPickerOrder) {
    modChat chat{modChatContext{}};
    // The mixed separators are deliberate: the backslash must come out as a slash, and a slash
    // must be put between "share" and "smilies/".
    chat.InitSmilies("/opt/qvl\\share");
    EXPECT_EQ(chat.SmileyFolder, "/opt/qvl/share/smilies/");
    const QStringList codes{
        ":-)",       ":-(",      ";-)",      ">)",
        ":-D",       "B-)",      ":'(",      ":-*",
        ":-P",       ":-O",      ":-|",      "-.-",
        ":-/",       "})",       "*shamed*", "o.O",
        "*sighing*", ":-X",      "X-)",      "*angry*",
        "$-)",       "*inlove*", ":-S",      QString::fromUtf16(u"\u00b0_\u00b0"),
        "*???*",     "^_^",      ";-D",      "==)"};
    // Keyed by table index. An index that is absent here must have an empty AltCode, so a stray
    // second code fails the test too.
    const std::map<int, QString> altCodes{{0, ":)"},  {1, ":("},   {2, ";)"}, {4, ":D"},
                                          {5, "8-)"}, {6, ":'-("}, {10, ":|"}};
    for (int i = 0; i < modChat::SmileyCount; ++i) {
        EXPECT_EQ(chat.Smilies[i].Code, codes[i]) << i;
        EXPECT_EQ(chat.Smilies[i].AltCode, altCodes.count(i) ? altCodes.at(i) : QString()) << i;
        // The file number is the index plus one, padded to two digits: index 0 gives smiley01.gif,
        // index 27 gives smiley28.gif.
        EXPECT_EQ(
            chat.Smilies[i].FileName,
            QStringLiteral("/opt/qvl/share/smilies/smiley%1.gif").arg(i + 1, 2, 10, QChar(u'0')));
    }
}

TEST(modChat, InstalledPicturesLoadAndDiffer) {
    modChat chat{modChatContext{}};
    chat.InitSmilies(UserPaths::InstallDataFolder());
    std::set<QByteArray> seen;
    for (const SmileyInfo& s : chat.Smilies) {
        ASSERT_TRUE(QFileInfo::exists(s.FileName)) << s.FileName.toStdString();
        const QImage picture(s.FileName);
        ASSERT_FALSE(picture.isNull()) << s.FileName.toStdString();
        EXPECT_EQ(picture.size(), QSize(15, 15));
        EXPECT_TRUE(picture.hasAlphaChannel());
        // One common pixel format makes the bytes comparable whatever format each file loads in.
        // At four bytes a pixel the rows need no padding, so 15 x 15 gives 900 bytes.
        const QImage rgba = picture.convertToFormat(QImage::Format_ARGB32);
        seen.insert(
            QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes()));
    }
    // The set drops duplicates, so two smileys with the same pixels leave it short of SmileyCount.
    EXPECT_EQ(seen.size(), size_t(modChat::SmileyCount));
}

} // namespace
