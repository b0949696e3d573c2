/*
 * Fills the chat module's shared tables of smilies and text colours. The smiley table gives each
 * picture a code and, where there is one, a second spelling; InitSmilies combines it with the
 * install folder, and InitChatColors sets the palette and the history limit.
 */
#include "chat/modChat.h"

#include "shell/common/modFileSystem.h"

namespace {

struct SmileyCodes {
    const char* code;
    const char* altCode;
};

// The codes of smiley01.gif to smiley28.gif, in table order.
constexpr SmileyCodes SmileyTable[modChat::SmileyCount] = {
    {":-)", ":)"},     {":-(", ":("},    {";-)", ";)"},    {">)", ""},
    {":-D", ":D"},     {"B-)", "8-)"},   {":'(", ":'-("},  {":-*", ""},
    {":-P", ""},       {":-O", ""},      {":-|", ":|"},    {"-.-", ""},
    {":-/", ""},       {"})", ""},       {"*shamed*", ""}, {"o.O", ""},
    {"*sighing*", ""}, {":-X", ""},      {"X-)", ""},      {"*angry*", ""},
    {"$-)", ""},       {"*inlove*", ""}, {":-S", ""},      {"\u00b0_\u00b0", ""},
    {"*???*", ""},     {"^_^", ""},      {";-D", ""},      {"==)", ""},
};

} // namespace

void modChat::InitSmilies(const QString& installFolder) {
    SmileyFolder = modFileSystem::NormalizeFolderPath(installFolder) + "smilies/";
    // Index and picture number differ by one: i = 0 gives smiley01.gif and i = 27 gives
    // smiley28.gif, padded to two digits. The table's order therefore decides which code belongs
    // to which picture.
    for (int i = 0; i < SmileyCount; ++i) {
        Smilies[i].FileName =
            SmileyFolder + QStringLiteral("smiley%1.gif").arg(i + 1, 2, 10, QChar(u'0'));
        Smilies[i].Code = QString::fromUtf8(SmileyTable[i].code);
        Smilies[i].AltCode = QString::fromUtf8(SmileyTable[i].altCode);
    }
}

void modChat::InitChatColors() {
    ColorRemoteName = QColor(50, 90, 150);
    ColorLocalName = QColor(120, 160, 210);
    ColorMessageText = QColor(50, 50, 50);
    ColorSystemText = QColor(180, 180, 180);
    ColorDateHeader = QColor(250, 0, 0);
    ColorLink = QColor(0, 0, 200);
    MaxHistoryLines = 256;
}
