/*
 * Places the chat window's controls by plain arithmetic on twips, keeping no state between calls.
 * The layout pass depends on its order, because later steps read rectangles that earlier ones have
 * just changed: the splitter decides the text height, and that decides where the lower rows begin.
 * Dragging yields a new splitter top, which can be turned into a percentage and fed back through
 * the frame.
 */
#include "chat/ChatWindowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Halves to even, as the language's conversion to a whole number does.
int32_t RoundEven(double value) {
    // Relies on the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(value));
}

} // namespace

void ChatWindowLayout::Arrange(const Frame& f, Controls& c) {
    const int32_t px = f.TwipsX;
    const int32_t py = f.TwipsY;
    // 1. and 2.: the splitter, limited by the status bar first.
    int32_t top = f.H + RoundEven(double(f.SH - f.H - 3 * py) / 100.0 * f.SplitPercent);
    // With H 360, SH 6000, SB 300, 15 twips per pixel and 65 percent, top is 360 + 3637 = 3997,
    // within the limits 810 and 4875.
    if (top > f.SH - f.SB - 55 * py)
        top = f.SH - f.SB - 55 * py;
    else if (top < f.H + 30 * py)
        top = f.H + 30 * py;
    if (f.W >= 0)
        c.Splitter = QRect(0, top, f.W, 3 * py);
    else
        c.Splitter.moveTop(top);
    // 3.
    if (c.Splitter.top() - f.H >= 0)
        c.Text.setHeight(c.Splitter.top() - f.H);
    // 4.
    if (f.CountClients > 1) {
        const int32_t width = f.W - c.Clients.width() - 2 * px;
        if (width >= 0)
            c.Text.setWidth(width);
        c.Clients.moveLeft(f.W - c.Clients.width());
        // Needs the text height from step 3, so that both panes get the same height.
        c.Clients.setHeight(c.Text.height());
        if (c.Clients.width() - 20 * px >= 0)
            c.ClientsColumnWidth = c.Clients.width() - 20 * px;
        c.ClientsVisible = true;
    } else {
        c.ClientsVisible = false;
        if (f.W >= 0)
            c.Text.setWidth(f.W);
    }
    // 5.
    if (f.W - c.SendButton.width() - 8 * px >= 0)
        c.Send.setWidth(f.W - c.SendButton.width() - 8 * px);
    // 6.
    c.Format.moveTo(0, c.Text.top() + c.Text.height() + c.Splitter.height());
    if (f.W >= 0)
        c.Format.setWidth(f.W);
    // 7.
    c.Send.moveTop(c.Format.top() + c.Format.height() + py);
    if (f.SH - f.SB - c.Send.top() >= 0)
        c.Send.setHeight(f.SH - f.SB - c.Send.top());
    // 8. Whole twips: the language divides and rounds the sum once.
    c.SendButton.moveTo(
        c.Send.left() + c.Send.width() + 4 * px,
        RoundEven(c.Send.top() + c.Send.height() / 2.0 - c.SendButton.height() / 2.0));
}

int32_t ChatWindowLayout::DragTop(const Frame& f, int32_t splitterTop, int32_t cursorY,
                                  int32_t outerTop) {
    // Pixels become twips before the toolbar is taken off: 200 pixels at 15 twips with H 360 give
    // 2640.
    const int32_t p = (cursorY - outerTop) * f.TwipsY - f.H;
    const int32_t lower = f.H + 55 * f.TwipsY;
    const int32_t upper = f.SH - f.SB - 55 * f.TwipsY;
    if (lower <= p && p <= upper)
        return p;
    if (p < f.H + 25 * f.TwipsY)
        return splitterTop;
    // A drag past the bottom stops at the limit, whereas one too near the toolbar leaves the
    // splitter where it was.
    if (p > upper)
        return upper;
    return splitterTop;
}

int32_t ChatWindowLayout::SplitPercentOf(const Frame& f, int32_t splitterTop, int32_t previous) {
    int32_t percent = previous;
    if (f.SH - f.H != 0)
        percent = RoundEven(double(splitterTop - f.H) * (100.0 / double(f.SH - f.H)));
    // The clamp covers previous as well, so an empty room still yields 1 to 99.
    return std::clamp(percent, 1, 99);
}

int32_t ChatWindowLayout::SettingValue(const QString& stored, int32_t fallback, int32_t min,
                                       int32_t max) {
    bool ok = false;
    const int32_t value = stored.trimmed().toInt(&ok);
    // A value out of range is replaced by the fallback, not moved to the nearest bound; "6.5" and
    // empty text fail the conversion.
    return ok && value >= min && value <= max ? value : fallback;
}
