#pragma once

#include <QString>

class QWidget;

// Drawing helpers for windows with the desktop's style.
class modWinXPStyles {
public:
    // The text's characters, or a null pointer for the empty text.
    static const char16_t* StrPtrOrNull(const QString& text) {
        return text.isEmpty() ? nullptr : reinterpret_cast<const char16_t*>(text.utf16());
    }
    // Shapes the picture window to its pixels that differ from the colour of
    // the pixel (x, y): every pixel of that colour is cut out.
    static void ApplyPictureRegion(QWidget* picture, int x, int y);
};
