#pragma once

#include <cstdint>
#include <QString>

// What the style-sheet scanner and parser share: the text of the last token
// and the colour values.
class modStyleSheet {
public:
    // Cleared by every CStyleSheetScanner::GetNextToken and built by it.
    QString TokenText;

    // The OLE colour (&HBBGGRR) of a colour value: one of fourteen names
    // (any case), "#rgb" (each digit followed by a zero) or "#rrggbb". Any
    // other value is black.
    static int32_t ParseColor(const QString& value);
};
