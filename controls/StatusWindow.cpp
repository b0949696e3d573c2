/*
 * Stores the right edges and texts of the parts and works out their rectangles anew at each
 * painting, so nothing has to be recomputed when the width changes. SetParts keeps edges and texts
 * equally long, which the index checks and the painting loop depend on. The simple text is stored
 * apart from them, so switching modes loses neither.
 */
#include "controls/StatusWindow.h"

#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>

namespace {

// Pixels: the frame around the drawing area, the space between a part's
// frame and its text, the size grip's side.
constexpr int kBorder = 2;
constexpr int kTextMargin = 3;
constexpr int kGripSize = 16;

} // namespace

StatusWindow::StatusWindow(QWidget* parent) : QWidget(parent), grip_(new QSizeGrip(this)) {
    grip_->resize(kGripSize, kGripSize);
    resize(parent ? parent->width() : 0, PreferredHeight());
}

int StatusWindow::PreferredHeight() const {
    // With a font 16 pixels high and no minimum this gives 16 + 6 + 4 = 26; a minimum of 30 gives
    // 34.
    return std::max(minHeight_, fontMetrics().height() + 2 * kTextMargin) + 2 * kBorder;
}

bool StatusWindow::SetParts(int32_t count, const QList<int32_t>& rightEdges) {
    // All checks come before the first assignment, so a refused call leaves the old parts whole.
    // The order of the edges is not checked.
    if (count < 1 || count > kMaxParts || rightEdges.size() < count)
        return false;
    edges_ = rightEdges.first(count);
    // Parts that are added start with empty texts, and the texts of dropped parts are lost.
    texts_.resize(count);
    update();
    return true;
}

bool StatusWindow::SetText(int32_t part, const QString& text) {
    if (part == kSimplePart)
        simpleText_ = text;
    else if (part >= 0 && part < Parts())
        texts_[part] = text;
    else
        return false;
    update();
    return true;
}

QString StatusWindow::Text(int32_t part) const {
    if (part == kSimplePart)
        return simpleText_;
    return part >= 0 && part < Parts() ? texts_[part] : QString();
}

void StatusWindow::SetSimple(bool simple) {
    simple_ = simple;
    update();
}

void StatusWindow::SetMinHeight(int32_t height) {
    minHeight_ = std::max(0, height);
    resize(width(), PreferredHeight());
}

QRect StatusWindow::PartRect(int32_t part) const {
    const QRect area = rect().adjusted(0, kBorder, 0, -kBorder);
    if (part == kSimplePart)
        return area;
    if (part < 0 || part >= Parts())
        return {};
    // An edge of -1 is resolved at each use and so follows the window's current width.
    const auto right = [&](int32_t i) { return edges_[i] == -1 ? width() : edges_[i]; };
    const int left = part == 0 ? 0 : right(part - 1);
    // Both corners belong to the rectangle, hence the - 1: edges 100 and -1 in a window 300 wide
    // give columns 0 to 99 and 100 to 299.
    return QRect(QPoint(left, area.top()), QPoint(right(part) - 1, area.bottom()));
}

void StatusWindow::DrawPart(QPainter& painter, const QRect& rect, const QString& text) const {
    // A part whose edge does not lie beyond the one before it has no width and is skipped, frame
    // included.
    if (rect.width() <= 0)
        return;
    QStyleOption frame;
    frame.initFrom(this);
    frame.rect = rect;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, this);
    const QRect textRect = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
    style()->drawItemText(&painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), shown, QPalette::WindowText);
}

void StatusWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (simple_) {
        DrawPart(painter, PartRect(kSimplePart), simpleText_);
        return;
    }
    for (int32_t part = 0; part < Parts(); ++part)
        DrawPart(painter, PartRect(part), texts_[part]);
}

void StatusWindow::resizeEvent(QResizeEvent*) {
    // No layout manages the grip, so it is moved back into the bottom right corner after each
    // change of size.
    grip_->move(width() - grip_->width(), height() - grip_->height());
}

void StatusWindow::changeEvent(QEvent* event) {
    // The preferred height is derived from the font's height and would otherwise stay at the old
    // font's.
    if (event->type() == QEvent::FontChange)
        resize(width(), PreferredHeight());
    QWidget::changeEvent(event);
}
