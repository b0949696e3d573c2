#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>

// The PictureBox control with persistent drawing: what is drawn goes into an
// image of the inner area, which the control shows until it is drawn over or
// cleared. Clearing fills the back colour and puts the picture at (0, 0).
// Places and sizes in pixels.
class PictureBox : public QFrame {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The image follows the control's size at once, also while it is hidden
    // (when Qt holds its resize event back).
    QImage& Surface() {
        Sync();
        return image_;
    }
    const QImage& Surface() const {
        Sync();
        return image_;
    }

    void SetBackColor(const QColor& color);
    QColor BackColor() const { return back_; }
    void SetForeColor(const QColor& color) { fore_ = color; }
    QColor ForeColor() const { return fore_; }
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    // A single-line border around the inner area, or none.
    void SetBorder(bool single);
    bool HasBorder() const { return frameShape() != QFrame::NoFrame; }
    // The control takes the size of its picture (plus its border).
    void SizeToPicture();
    // The control's size for an inner area of width x height.
    void SetInnerSize(int width, int height);
    int ScaleWidth() const { return contentsRect().width(); }
    int ScaleHeight() const { return contentsRect().height(); }

    void Cls();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Resizes the image to the inner area; what was drawn stays where it was.
    void Sync() const;
    void FillBackground() const;

    mutable QImage image_;
    QImage picture_;
    QColor back_;
    QColor fore_{Qt::black};
};
