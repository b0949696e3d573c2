#pragma once

#include "platform/UserPaths.h"

#include <array>
#include <QColor>
#include <QString>

// One smiley of the table: its picture and the codes that stand for it.
struct SmileyInfo {
    QString FileName;
    QString Code;
    // A second code, or "".
    QString AltCode;
};

// The chat module, one per program instance. Its procedures live in one
// file per concern:
//   modChatFormat.cpp   the chat colours and the smiley table
class modChat {
public:
    // --- chat colours and smiley table (modChatFormat.cpp) ---

    static constexpr int SmileyCount = 28;

    // SmileyFolder := installFolder + "smilies/", and the 28 records, whether
    // or not their pictures exist.
    void InitSmilies(const QString& installFolder = UserPaths::InstallDataFolder());
    void InitChatColors();

    QString SmileyFolder;
    // In the order of the smiley picker's cells and of their replacement.
    std::array<SmileyInfo, SmileyCount> Smilies;

    // Set once at start-up.
    QColor ColorRemoteName;  // time and name of another member's line
    QColor ColorLocalName;   // time and name of the own lines
    QColor ColorMessageText; // message text
    QColor ColorSystemText;  // system lines
    QColor ColorDateHeader;  // date headings of the history
    QColor ColorLink;        // link tags and detected addresses
};
