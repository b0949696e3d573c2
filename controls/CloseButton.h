#pragma once

#include "controls/TwipsPerPixel.h"

#include <cstdint>
#include <QImage>
#include <QWidget>

// The close button's one event. A handler that ends the button's window
// closes it or deletes it later, never at once.
class CloseButtonEvents {
public:
    virtual void Click() = 0;

protected:
    ~CloseButtonEvents() = default;
};

// A close button of 240 x 240 twips with a normal, a hover and a pressed
// picture; a left click on it raises Click. The pictures are the program's
// resources 101 to 103, installed as images/CloseNormal.png,
// CloseHover.png and ClosePressed.png.
class CloseButton : public QWidget {
public:
    static constexpr const char* ProgID = "Kestrune.CloseButton";
    // Resource numbers of the pictures.
    enum Picture : int32_t { Normal = 101, Hover = 102, Pressed = 103 };
    static constexpr int32_t kSizeTwips = 240;

    explicit CloseButton(TwipsPerPixel twips = {}, QWidget* parent = nullptr);

    void SetEvents(CloseButtonEvents* events) { events_ = events; }

    // The picture shown now.
    Picture Shown() const { return shown_; }
    // A picture as installed; a null one when it cannot be read.
    static QImage Resource(Picture picture);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Show(Picture picture);
    // Bounds inclusive, as the button's scale counts them.
    bool Inside(const QPointF& position) const;

    CloseButtonEvents* events_ = nullptr;
    Picture shown_ = Normal;
    bool hover_ = false;   // the pointer is over the button
    bool pressed_ = false; // the left button went down on it
};
