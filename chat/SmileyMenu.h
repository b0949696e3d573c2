#pragma once

#include <cstdint>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

// The event of the smiley picker: a cell was chosen (1-based), after the grid
// has closed.
class SmileyMenuEvents {
public:
    virtual void SelectSmiley(int16_t Index) = 0;

protected:
    ~SmileyMenuEvents() = default;
};

struct SmileyMenuContext {
    int32_t TwipsPerPixelX = 15;
    int32_t TwipsPerPixelY = 15;
};

// The pop-up grid of smiley pictures. It is a pop-up window owned by the
// form that holds it, hidden until ShowSmileyMenu; its size on the form
// decides how many cells a row takes. While it is up it has the mouse: the
// cell under the pointer is highlighted, a press on a cell chooses it, a
// press on the margin does nothing, a press outside closes it.
class SmileyMenu : public QWidget {
public:
    // The design size, 3540 x 2475 twips.
    SmileyMenu(SmileyMenuContext context, QWidget* parent);

    void SetEvents(SmileyMenuEvents* events) { events_ = events; }

    void ClearSmilies();
    // The picture of the next cell; error 53 for a missing file, 481 for one
    // that is not a picture.
    void AddSmiley(const QString& FileName);
    // Pops the grid up at (X, Y) twips from the top-left corner of
    // RelativeObject, kept on RelativeObject's screen.
    void ShowSmileyMenu(int32_t X, int32_t Y, QWidget* RelativeObject);
    void HideSmileyMenu();

    int32_t Count() const { return int32_t(pictures_.size()); }
    // 1-based cell under the pointer at the last drawing, 0 for none.
    int16_t HoverIndex() const { return hoverIndex_; }

    // The cells of pictures of these sizes on a control innerWidth pixels
    // wide: each (w + 10) x (h + 10), rows from (3, 3) with a gap of one
    // pixel; a row ends where one more cell of the last width and a margin of
    // 3 would not fit; a row is as high as its highest cell.
    static QList<QRect> CellRects(const QList<QSize>& pictures, int innerWidth);
    // The grid's size: the cells' right and bottom edges plus 4; 0 x 0
    // without pictures.
    static QSize MeasureMenu(const QList<QSize>& pictures, int innerWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QSize> Sizes() const;
    // The last cell whose bounds, the gap to its right and below included,
    // hold the point; 0 for none.
    int16_t CellAt(QPoint point) const;
    void SetHover(QPoint point);

    SmileyMenuContext context_;
    SmileyMenuEvents* events_ = nullptr;
    QList<QPixmap> pictures_;
    int16_t hoverIndex_ = 0;
};
