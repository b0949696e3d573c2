#pragma once

#include <QString>

// The platform's standard font object: the attributes a font dialog, a
// highlighting style or a control's font carry. Shared by reference
// (std::shared_ptr), so a holder that changes an attribute changes it for
// everyone who holds the same object.
struct StdFont {
    QString Name = QStringLiteral("MS Sans Serif");
    // Points.
    double Size = 8.25;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    // The Windows character-set number: 0 ANSI, 1 default, 2 symbol, ...
    short Charset = 0;
};
