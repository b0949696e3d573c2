/*
 * Shows an off-screen image that callers draw into and that outlives repaints. Sync matches the
 * image to the inner area; it runs on resize, on clearing and on access through Surface, so
 * painting finds the right size. A new back colour or picture goes through Cls and therefore wipes
 * what was drawn.
 */
#include "platform/PictureBox.h"

#include <QPainter>
#include <QResizeEvent>

PictureBox::PictureBox(QWidget* parent) : QFrame(parent), back_(palette().color(QPalette::Window)) {
    SetBorder(false);
    Sync();
}

void PictureBox::SetBackColor(const QColor& color) {
    back_ = color;
    Cls();
}

void PictureBox::SetPicture(const QImage& picture) {
    picture_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Cls();
}

void PictureBox::SetBorder(bool single) {
    setFrameStyle(single ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    setLineWidth(1);
}

void PictureBox::SizeToPicture() {
    SetInnerSize(picture_.width(), picture_.height());
}

void PictureBox::SetInnerSize(int width, int height) {
    const QMargins border =
        contentsMargins() + QMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    resize(width + border.left() + border.right(), height + border.top() + border.bottom());
}

void PictureBox::Cls() {
    Sync();
    FillBackground();
    update();
}

void PictureBox::FillBackground() const {
    image_.fill(back_);
    if (picture_.isNull())
        return;
    QPainter painter(&image_);
    painter.drawImage(0, 0, picture_);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), Surface());
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Sync();
}

void PictureBox::Sync() const {
    // At least 1 x 1, because an image of size 0 is null and can't be painted on.
    const QSize inner(qMax(1, ScaleWidth()), qMax(1, ScaleHeight()));
    if (inner == image_.size())
        return;
    const QImage old = image_;
    image_ = QImage(inner, QImage::Format_RGB32);
    // The background goes in first, so a grown area shows it where the old image doesn't reach;
    // what a smaller size cuts off is lost.
    FillBackground();
    QPainter painter(&image_);
    painter.drawImage(0, 0, old);
}
