#pragma once

#include <cstdint>
#include <QRect>
#include <QString>

// The chat window's geometry without widgets: twips in, rectangles in twips
// out. Coordinates are relative to the window's inner area.
class ChatWindowLayout {
public:
    // The sizes the layout reads (twips) and the twips per pixel of each axis.
    struct Frame {
        int32_t W = 0;  // inner width
        int32_t SH = 0; // inner height
        int32_t H = 0;  // height of the upper toolbar
        int32_t SB = 0; // height of the status bar
        int32_t TwipsX = 15;
        int32_t TwipsY = 15;
        int32_t SplitPercent = 65;
        int32_t CountClients = 0;
    };

    // The placed controls. A step whose result is not a valid size leaves
    // what it would have changed as it was.
    struct Controls {
        QRect Splitter{2400, 1440, 1695, 255};
        QRect Text{0, 360, 4275, 1515};
        QRect Clients{6720, 360, 2055, 1815};
        bool ClientsVisible = true;
        int32_t ClientsColumnWidth = 2055;
        QRect Format{120, 480, 2580, 330};
        QRect Send{0, 2040, 3975, 975};
        QRect SendButton{0, 0, 915, 375};
    };

    // The form's Resize steps 1 to 8 on the controls as they stand.
    static void Arrange(const Frame& frame, Controls& c);

    // The splitter's top while it is dragged: cursorY and outerTop are screen
    // pixels (outerTop the window's outer top edge, caption included), the
    // result twips.
    static int32_t DragTop(const Frame& frame, int32_t splitterTop, int32_t cursorY,
                           int32_t outerTop);
    // The share of the splitter's place, 1 to 99; previous stands when the
    // room is empty.
    static int32_t SplitPercentOf(const Frame& frame, int32_t splitterTop, int32_t previous);

    // A stored [ChatWin] value: a whole number of at least min (and at most
    // max), else the built-in default.
    static int32_t SettingValue(const QString& stored, int32_t fallback, int32_t min, int32_t max);
};
