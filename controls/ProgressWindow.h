#pragma once

#include "platform/VbTimer.h"

#include <cstdint>
#include <optional>
#include <QColor>
#include <QWidget>

// The progress window of the common controls, drawn with the widget's Qt
// style: a groove in the background colour and the part from the minimum
// to the position in the bar colour, as blocks or, smooth, as one bar. A
// marquee window instead runs a run of blocks across the groove while its
// marquee is on. The style is fixed when the window is made.
class ProgressWindow : public QWidget {
public:
    struct Style {
        bool border = false;   // a thin frame around the window
        bool vertical = false; // fills from the bottom up
        bool smooth = false;   // one bar instead of blocks
        bool marquee = false;
    };
    // The marquee's step interval when none is given, ms.
    static constexpr int32_t kDefaultMarqueeMs = 30;

    ProgressWindow(QWidget* parent, Style style);

    Style WindowStyle() const { return style_; }

    // The position is kept inside the range; a range whose minimum is not
    // below its maximum shows nothing.
    void SetRange(int32_t minimum, int32_t maximum);
    int32_t Minimum() const { return min_; }
    int32_t Maximum() const { return max_; }
    // Also stops a running marquee.
    void SetPos(int32_t position);
    int32_t Pos() const { return pos_; }

    // Colour references 0x00BBGGRR; until set, the style's own colours.
    void SetBarColor(int32_t colorRef);
    void SetBkColor(int32_t colorRef);
    std::optional<QColor> BarColor() const { return bar_; }
    std::optional<QColor> BkColor() const { return back_; }

    // Starts (a step every intervalMs, kDefaultMarqueeMs for 0 or less) or
    // stops the marquee; only a marquee window has one.
    void SetMarquee(bool on, int32_t intervalMs);
    bool MarqueeRunning() const { return marquee_.Enabled(); }
    int32_t MarqueeInterval() const { return marquee_.Interval(); }
    // Where the run of blocks starts, pixels along the groove from its start.
    int32_t MarqueeOffset() const { return marqueeOffset_; }

    // With visual styles the window takes the desktop's style, without them
    // Qt's Fusion style.
    void SetVisualStyles(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void MarqueeStep();
    // Blocks and gaps along the groove, pixels.
    int BlockPitch(const QRect& groove) const;
    QRegion Blocks(const QRect& groove, int from, int length) const;

    const Style style_;
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t pos_ = 0;
    std::optional<QColor> bar_;
    std::optional<QColor> back_;
    std::optional<bool> visualStyles_;
    VbTimer marquee_;
    int32_t marqueeOffset_ = 0;
};
