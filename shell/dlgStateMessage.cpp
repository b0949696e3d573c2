/*
 * Builds and runs a small dialog that either takes a message from the user or shows one read-only.
 * SetInputMessage switches between the two uses and decides whether the first button passes the
 * text to the callback. Places are kept in twips and turned into pixels with the factors given to
 * the constructor. Form_Resize fixes the size from ComputeLayout, and closing the dialog deletes
 * it, so holders need a guarded pointer.
 */
#include "shell/dlgStateMessage.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Design places, in twips.
constexpr int kLabelLeft = 120, kLabelTop = 120, kLabelWidth = 4935, kLabelHeight = 495;
constexpr int kTextLeft = 120, kTextTop = 600, kTextWidth = 4935, kTextHeight = 1695;
// The area is wider than the dialog; ComputeLayout aligns it to the right, and its left part lies
// outside the window.
constexpr int kAreaWidth = 8655, kAreaHeight = 615;
constexpr int kButtonTop = 120, kButtonWidth = 1575, kButtonHeight = 375;
constexpr int kButtonLeft[2] = {5280, 6960};

QFont Tahoma() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

// Both factors are raised to at least 1, since every conversion divides by them.
dlgStateMessage::dlgStateMessage(int twipsPerPixelX, int twipsPerPixelY, Confirm confirm)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      tppX_(qMax(1, twipsPerPixelX)), tppY_(qMax(1, twipsPerPixelY)), confirm_(std::move(confirm)) {
    setObjectName("dlgStateMessage");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(Tahoma());
    // With 15 twips per pixel the text width of 4935 becomes 329 pixels.
    auto px = [this](int twips) { return qRound(double(twips) / tppX_); };
    auto py = [this](int twips) { return qRound(double(twips) / tppY_); };
    lblDescription = new QLabel(QStringLiteral("Description"), this);
    lblDescription->setTextFormat(Qt::PlainText);
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setGeometry(px(kLabelLeft), py(kLabelTop), px(kLabelWidth), py(kLabelHeight));
    rtbStateMessage = new QPlainTextEdit(this);
    rtbStateMessage->setGeometry(px(kTextLeft), py(kTextTop), px(kTextWidth), py(kTextHeight));
    Pic_ButtonArea = new QWidget(this);
    Pic_ButtonArea->resize(px(kAreaWidth), py(kAreaHeight));
    const char* const captions[2] = {"&Ok", "A&bbrechen"};
    for (int i = 0; i < 2; ++i) {
        Cmd_Control[i] = new QPushButton(QString::fromUtf8(captions[i]), Pic_ButtonArea);
        Cmd_Control[i]->setGeometry(px(kButtonLeft[i]), py(kButtonTop), px(kButtonWidth),
                                    py(kButtonHeight));
        connect(Cmd_Control[i], &QPushButton::clicked, this, [this, i] { Cmd_Control_Click(i); });
    }
    Cmd_Control[0]->setDefault(true);
    Line1 = new QFrame(Pic_ButtonArea);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Line1->setGeometry(0, 0, px(kAreaWidth), 2);
    SetInputMessage(false);
    Form_Resize();
}

void dlgStateMessage::SetDescription(const QString& text) {
    lblDescription->setText(text);
}

void dlgStateMessage::SetStateMessage(const QString& text) {
    rtbStateMessage->setPlainText(text);
}

// When reading, the first button turns into the close button and the second is hidden, as there is
// nothing to cancel.
void dlgStateMessage::SetInputMessage(bool input) {
    input_ = input;
    Cmd_Control[0]->setEnabled(true);
    Cmd_Control[0]->setText(input ? QStringLiteral("&Ok") : QStringLiteral("S&chließen"));
    Cmd_Control[1]->setVisible(input);
    rtbStateMessage->setReadOnly(!input);
}

void dlgStateMessage::Cmd_Control_Click(int Index) {
    // The callback gets the text before done closes the dialog. In reading mode the same button
    // merely closes.
    if (Index == 0 && input_ && confirm_)
        confirm_(newState_, rtbStateMessage->toPlainText());
    // Escape and the close box end the dialog as "A&bbrechen" does.
    if (Index == 0 || Index == 1)
        done(Index == 0 ? Accepted : Rejected);
}

dlgStateMessage::Layout dlgStateMessage::ComputeLayout(int borderX, int borderY,
                                                       int twipsPerPixelY) {
    Layout l;
    // At 15 twips per pixel: 600 + 1695 + 180 = 2475 for the area's top, and 3090 plus border for
    // the height.
    l.areaTop = kTextTop + kTextHeight + 12 * twipsPerPixelY;
    l.height = l.areaTop + kAreaHeight + borderY;
    l.width = kTextWidth + 2 * kTextLeft + borderX;
    // Without the border the width is 5175, so the left is 5175 - 8655 = -3480. The second button
    // then ends at 6960 + 1575 - 3480 = 5055, which leaves the usual margin of 120.
    l.areaLeft = (l.width - borderX) - kAreaWidth;
    return l;
}

void dlgStateMessage::Form_Resize() {
    // setFixedSize can raise a resize event that leads back here; the flag stops that recursion.
    if (laying_)
        return;
    laying_ = true;
    const int borderX = (frameGeometry().width() - width()) * tppX_;
    const int borderY = (frameGeometry().height() - height()) * tppY_;
    const Layout l = ComputeLayout(borderX, borderY, tppY_);
    // The border added in ComputeLayout is taken off again, so the inner size stays 345 by 206
    // pixels at 15 twips per pixel, whatever the frame measures.
    setFixedSize(qRound(double(l.width - borderX) / tppX_),
                 qRound(double(l.height - borderY) / tppY_));
    Pic_ButtonArea->move(qRound(double(l.areaLeft) / tppX_), qRound(double(l.areaTop) / tppY_));
    laying_ = false;
}

void dlgStateMessage::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}
