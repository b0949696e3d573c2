/*
 * Lets the widget's Qt style paint a groove and a bar over it, and cuts the bar into blocks with a
 * clip region. Range, position, colour and marquee setters store their state and ask for a
 * repaint, while a timer moves the marquee's offset; paintEvent turns that state into the picture.
 * The timer being enabled decides whether the marquee or the position is drawn, so setting a
 * position or range ends the marquee.
 */
#include "controls/ProgressWindow.h"

#include "shell/common/modCommon.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace {

// Pixels between two blocks, and the blocks of a running marquee.
constexpr int kBlockGap = 2;
constexpr int kMarqueeBlocks = 5;
// The desktop's colour of window frames, an OLE colour.
constexpr uint32_t kWindowFrame = 0x80000006;

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent, Style style) : QWidget(parent), style_(style) {
    marquee_.SetEnabled(false);
    marquee_.OnTick([this] { MarqueeStep(); });
}

// Goes through SetPos to pull the old position into the new range: position 80 becomes 50 when the
// range shrinks to 0 to 50.
void ProgressWindow::SetRange(int32_t minimum, int32_t maximum) {
    min_ = minimum;
    max_ = maximum;
    SetPos(pos_);
}

void ProgressWindow::SetPos(int32_t position) {
    marquee_.SetEnabled(false);
    // std::clamp needs ordered bounds, so an empty or reversed range takes the minimum instead.
    pos_ = min_ < max_ ? std::clamp(position, min_, max_) : min_;
    update();
}

void ProgressWindow::SetBarColor(int32_t colorRef) {
    bar_ = modCommon::ColorOfRef(colorRef);
    update();
}

void ProgressWindow::SetBkColor(int32_t colorRef) {
    back_ = modCommon::ColorOfRef(colorRef);
    update();
}

void ProgressWindow::SetMarquee(bool on, int32_t intervalMs) {
    if (!style_.marquee)
        return;
    // The offset is not reset here, so a marquee that is stopped and started again goes on from
    // where it stood.
    marquee_.SetInterval(intervalMs > 0 ? intervalMs : kDefaultMarqueeMs);
    marquee_.SetEnabled(on);
    update();
}

void ProgressWindow::SetVisualStyles(bool on) {
    // Changing a widget's style repolishes it: only when it changes.
    if (visualStyles_ == on)
        return;
    // The optional starts empty and equals neither true nor false, so the first call takes effect
    // whichever value it brings.
    visualStyles_ = on;
    modCommon::SetVisualStyle(this, on);
}

void ProgressWindow::MarqueeStep() {
    const QRect groove = rect();
    const int pitch = BlockPitch(groove);
    const int length = style_.vertical ? groove.height() : groove.width();
    marqueeOffset_ += pitch;
    // The run leaves the groove completely before it enters again.
    if (marqueeOffset_ >= length)
        marqueeOffset_ = -kMarqueeBlocks * pitch;
    update();
}

int ProgressWindow::BlockPitch(const QRect& groove) const {
    const int thickness = style_.vertical ? groove.width() : groove.height();
    // A groove 18 pixels thick gives blocks of 12 and a pitch of 14; the lower limit of 2 keeps
    // blocks visible in a very thin groove.
    return std::max(2, thickness * 2 / 3) + kBlockGap;
}

QRegion ProgressWindow::Blocks(const QRect& groove, int from, int length) const {
    const int pitch = BlockPitch(groove);
    QRegion blocks;
    for (int at = from; at < from + length; at += pitch) {
        // The last block is cut at the end of the run: a length of 30 with pitch 14 gives blocks
        // of 12, 12 and 2 pixels.
        const int block = std::min(pitch - kBlockGap, from + length - at);
        if (style_.vertical)
            blocks += QRect(groove.left(), groove.bottom() + 1 - at - block, groove.width(), block);
        else
            blocks += QRect(groove.left() + at, groove.top(), block, groove.height());
    }
    return blocks;
}

void ProgressWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect groove = rect();
    if (style_.border) {
        painter.setPen(modCommon::ColorOfRef(modCommon::TranslateColor(kWindowFrame)));
        painter.drawRect(groove.adjusted(0, 0, -1, -1));
        groove.adjust(1, 1, -1, -1);
    }
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.rect = groove;
    option.textVisible = false;
    if (!style_.vertical)
        option.state |= QStyle::State_Horizontal;
    // The Disabled group is left alone, so the set colours apply to the enabled window only.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (back_)
            for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
                option.palette.setColor(group, role, *back_);
        if (bar_)
            option.palette.setColor(group, QPalette::Highlight, *bar_);
    }
    // The groove is painted before a clip is set, so its colour shows through the gaps between
    // blocks.
    style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &painter, this);

    if (MarqueeRunning()) {
        // Qt draws a full bar of the range 0 to 1; the run of blocks cuts it.
        option.minimum = 0;
        option.maximum = 1;
        option.progress = 1;
        painter.setClipRegion(Blocks(groove, marqueeOffset_, kMarqueeBlocks * BlockPitch(groove)));
    } else {
        // An empty range would be drawn as Qt's busy indicator.
        if (min_ >= max_)
            return;
        option.minimum = min_;
        option.maximum = max_;
        option.progress = pos_;
        if (!style_.smooth)
            painter.setClipRegion(
                Blocks(groove, 0, style_.vertical ? groove.height() : groove.width()));
    }
    style()->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, this);
}
