/*
 * Shows a pop-up grid of pictures and reports the one pressed. No cell positions are stored:
 * measuring, hit testing and painting each ask CellRects again, from the picture sizes and the
 * window's width. The pictures have to be added before ShowSmileyMenu, which fits the window to
 * them. Mouse positions go through CellAt to SetHover, which keeps hoverIndex_ and repaints; a
 * press reads that index, hides the grid and passes the index to the listener. Indexes count from
 * 1, so 0 is free to mean no cell.
 */
#include "chat/SmileyMenu.h"

#include "platform/VbError.h"
#include "shell/common/modFileSystem.h"

#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

SmileyMenu::SmileyMenu(SmileyMenuContext context, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), context_(context) {
    // 236 x 165 pixels at 15 twips per pixel; the width is what the first measuring fills with
    // cells.
    resize(3540 / context_.TwipsPerPixelX, 2475 / context_.TwipsPerPixelY);
    // Without tracking, move events come only while a button is held, and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    ClearSmilies();
}

void SmileyMenu::ClearSmilies() {
    pictures_.clear();
    // The old index could point past the end of the emptied list.
    hoverIndex_ = 0;
    update();
}

// Both checks come before the append, so a file that fails leaves the grid as it was.
void SmileyMenu::AddSmiley(const QString& FileName) {
    if (!modFileSystem::FileExists(FileName))
        throw VbError(53, "Datei nicht gefunden", "SmileyMenu");
    const QPixmap picture(FileName);
    if (picture.isNull())
        throw VbError(481, "Ungültiges Bild", "SmileyMenu");
    pictures_.append(picture);
    update();
}

QList<QSize> SmileyMenu::Sizes() const {
    QList<QSize> sizes;
    for (const QPixmap& p : pictures_)
        sizes.append(p.size());
    return sizes;
}

QList<QRect> SmileyMenu::CellRects(const QList<QSize>& pictures, int innerWidth) {
    QList<QRect> cells;
    int x = 3;
    int y = 3;
    int rowHeight = 0;
    for (const QSize& p : pictures) {
        cells.append(QRect(x, y, p.width() + 10, p.height() + 10));
        rowHeight = std::max(rowHeight, p.height());
        // The sum is the next cell's left edge (x + w + 11), its width (w + 10) and the margin of
        // 3. With pictures 19 wide in 236 pixels, x = 153 needs 215 and goes on, x = 183 needs 245
        // and ends the row after seven cells.
        if (innerWidth >= x + 2 * p.width() + 24) {
            x += p.width() + 11;
        } else {
            x = 3;
            y += rowHeight + 11;
            rowHeight = 0;
        }
    }
    return cells;
}

QSize SmileyMenu::MeasureMenu(const QList<QSize>& pictures, int innerWidth) {
    // QRect's right and bottom are the last pixel inside: the edge is one on.
    int width = 0;
    int height = 0;
    for (const QRect& cell : CellRects(pictures, innerWidth)) {
        width = std::max(width, cell.right() + 1 + 4);
        height = std::max(height, cell.bottom() + 1 + 4);
    }
    return {width, height};
}

void SmileyMenu::ShowSmileyMenu(int32_t X, int32_t Y, QWidget* RelativeObject) {
    hoverIndex_ = 0;
    const QSize size = MeasureMenu(Sizes(), width());
    // Without pictures the measured size is 0 x 0 and the window keeps its present one. Otherwise
    // the width shrinks to the widest row: seven cells of 19 wide pictures give 216, which still
    // holds seven when CellRects is asked again.
    resize(size.width() > 0 ? size.width() : width(), size.height() > 0 ? size.height() : height());
    const QRect desktop = RelativeObject->screen()->geometry();
    const QPoint related = RelativeObject->mapToGlobal(QPoint(0, 0));
    // Dividing as double keeps the fraction until the sum is rounded: 100 twips at 15 per pixel
    // count as 6.67, not 6.
    int left = qRound(double(X) / context_.TwipsPerPixelX + related.x() - 1);
    int top = qRound(double(Y) / context_.TwipsPerPixelY + related.y() - 2);
    // Window edges as the desktop counts them: right and bottom lie one
    // pixel past the last one inside.
    const int right = desktop.x() + desktop.width();
    const int bottom = desktop.y() + desktop.height();
    if (left + width() > right)
        left = right - width();
    if (top + height() > bottom)
        top = bottom - height();
    // Left and top are limited last, so a grid larger than the screen keeps its first cells in
    // view.
    left = std::max(left, desktop.x());
    top = std::max(top, desktop.y());
    move(left, top + 2);
    show();
    raise();
    // Highlights the cell under a resting pointer without waiting for a move; the window must be
    // in place by then for the mapping to hold.
    SetHover(mapFromGlobal(QCursor::pos()));
}

void SmileyMenu::HideSmileyMenu() {
    hide();
}

int16_t SmileyMenu::CellAt(QPoint point) const {
    const QList<QRect> cells = CellRects(Sizes(), width());
    for (qsizetype k = cells.size() - 1; k >= 0; --k) {
        const QRect& c = cells[k];
        // The upper bounds are inclusive and so take in the gap: a cell at 3 with a picture 19
        // wide answers for 3 to 32, and the next begins at 33.
        if (point.x() >= c.x() && point.x() <= c.x() + c.width() && point.y() >= c.y() &&
            point.y() <= c.y() + c.height())
            return int16_t(k + 1);
    }
    return 0;
}

void SmileyMenu::SetHover(QPoint point) {
    const int16_t index = CellAt(point);
    setCursor(index > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moves within one cell cause no repaint.
    if (index == hoverIndex_)
        return;
    hoverIndex_ = index;
    update();
}

void SmileyMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    const int a = width() - 1;
    const int b = height() - 1;
    painter.fillRect(rect(), pal.color(QPalette::Base));
    const auto line = [&](QPalette::ColorRole role, int x1, int y1, int x2, int y2) {
        painter.setPen(pal.color(role));
        painter.drawLine(x1, y1, x2, y2);
    };
    // The order matters at the corners, where a later line paints over an earlier one: the top
    // right pixel ends up in Shadow, not Button.
    line(QPalette::Button, 0, 0, a, 0);
    line(QPalette::Button, 0, 0, 0, b);
    line(QPalette::Light, 1, 1, a - 1, 1);
    line(QPalette::Light, 1, 1, 1, b - 1);
    line(QPalette::Shadow, a, 0, a, b + 1);
    line(QPalette::Shadow, 0, b, a, b);
    line(QPalette::Dark, a - 1, 1, a - 1, b);
    line(QPalette::Dark, 1, b - 1, a - 1, b - 1);
    const QList<QRect> cells = CellRects(Sizes(), width());
    for (qsizetype k = 0; k < cells.size(); ++k) {
        const QRect& cell = cells[k];
        if (k + 1 == hoverIndex_) {
            painter.fillRect(cell, pal.color(QPalette::Light));
            painter.setPen(pal.color(QPalette::Dark));
            // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's size, so it
            // is shrunk to keep the frame inside the cell.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        } else {
            painter.fillRect(cell, pal.color(QPalette::Base));
        }
        // Half of the 10 pixels a cell has over its picture, which centres the picture.
        painter.drawPixmap(cell.topLeft() + QPoint(5, 5), pictures_[k]);
    }
}

void SmileyMenu::mouseMoveEvent(QMouseEvent* event) {
    SetHover(event->position().toPoint());
}

void SmileyMenu::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The window's rectangle, its edges included.
    const bool inside = p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height();
    // An open pop-up also receives presses made outside it, with positions beyond its own edges.
    if (!inside) {
        HideSmileyMenu();
        return;
    }
    // A press may come without a move before it, so the index is brought up to date first.
    SetHover(p);
    const int16_t index = hoverIndex_;
    if (index == 0)
        return;
    HideSmileyMenu();
    // With no listener set, a press on a cell just closes the grid.
    if (events_)
        events_->SelectSmiley(index);
}

// Escape closes the grid without a choice being reported.
void SmileyMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        HideSmileyMenu();
    else
        QWidget::keyPressEvent(event);
}
