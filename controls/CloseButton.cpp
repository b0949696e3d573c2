#include "controls/CloseButton.h"

#include "platform/EventGuard.h"
#include "platform/UserPaths.h"

#include <map>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

CloseButton::CloseButton(TwipsPerPixel twips, QWidget* parent) : QWidget(parent) {
    // The size is fixed: the control always sets itself back to it.
    setFixedSize(kSizeTwips / twips.X, kSizeTwips / twips.Y);
    setMouseTracking(true);
}

QImage CloseButton::Resource(Picture picture) {
    static const std::map<Picture, QString> kFiles = {
        {Normal, QStringLiteral("CloseNormal.png")},
        {Hover, QStringLiteral("CloseHover.png")},
        {Pressed, QStringLiteral("ClosePressed.png")},
    };
    static std::map<Picture, QImage> loaded;
    auto it = loaded.find(picture);
    if (it == loaded.end())
        it = loaded
                 .emplace(picture,
                          QImage(UserPaths::InstallDataFolder() + "images/" + kFiles.at(picture)))
                 .first;
    return it->second;
}

void CloseButton::Show(Picture picture) {
    shown_ = picture;
    update();
}

bool CloseButton::Inside(const QPointF& position) const {
    return position.x() >= 0 && position.x() <= width() && position.y() >= 0 &&
           position.y() <= height();
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Resource(shown_));
}

void CloseButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Show(Pressed);
        pressed_ = true;
    }
}

// Qt reports the pointer's leaving with a leave event where the button
// watched it by capturing the mouse; while a button is held, moves outside
// still come here.
void CloseButton::mouseMoveEvent(QMouseEvent* event) {
    if (!hover_) {
        hover_ = true;
        Show(Hover);
    }
    if (!pressed_ && !Inside(event->position())) {
        hover_ = false;
        Show(Normal);
    }
}

void CloseButton::leaveEvent(QEvent*) {
    if (pressed_)
        return;
    hover_ = false;
    Show(Normal);
}

void CloseButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    if (!Inside(event->position())) {
        hover_ = false;
        Show(Normal);
        return;
    }
    Show(Hover);
    // The handler may close the window that holds the button.
    if (events_)
        GuardEvent("CloseButton.Click", [this] { events_->Click(); });
}
