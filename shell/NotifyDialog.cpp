/*
 * Stacks frameless pop-up notices upwards from the bottom right corner of the primary screen's
 * work area. The constructor builds the label and the close button; Create then places, fills and
 * shows the window, and a click, the button or the timer closes it. Two file-wide counters hold
 * the stack's top edge and the number of notices. Create advances them and the destructor takes
 * them back, so the stacking relies on closed windows being deleted.
 */
#include "shell/NotifyDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

namespace {

int notifyTop = 0;
int notifyCount = 0;

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

NotifyDialog::NotifyDialog(OpenChat openChat)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      openChat_(std::move(openChat)) {
    setObjectName("NotifyDialog");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);
    lblText = new QLabel(this);
    lblText->setWordWrap(true);
    lblText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The mouse passes through the label to the dialog, whose mouseReleaseEvent tests the label's
    // rectangle.
    lblText->setAttribute(Qt::WA_TransparentForMouseEvents);
    LblExit = new QToolButton(this);
    LblExit->setText(QStringLiteral("\u00D7"));
    LblExit->setAutoRaise(true);
    LblExit->resize(16, 16);
    connect(LblExit, &QToolButton::clicked, this, &QWidget::close);
    TimeoutTimer.SetEnabled(false);
    TimeoutTimer.OnTick([this] { close(); });
}

NotifyDialog::~NotifyDialog() {
    if (!counted_)
        return;
    // The top edge is reset only with the last notice. While others are open, the gap of a closed
    // one stays empty and new ones go above the stack.
    if (--notifyCount == 0)
        notifyTop = 0;
}

int NotifyDialog::NotifyTop() {
    return notifyTop;
}

int NotifyDialog::NotifyCount() {
    return notifyCount;
}

void NotifyDialog::Create(const QString& Caption, const QString& Text, const QString& User,
                          int32_t Width, int32_t Height, int32_t, int32_t TimeOut) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    if (notifyTop != 0) {
        // QRect's bottom is inclusive, hence the - 1 here and the + 1 below. With a work area of
        // rows 0 to 767 and a height of 100, the first notice starts at 668; the second gets a
        // bottom of 667 and starts at 568.
        workArea.setBottom(notifyTop - 1);
        notifyTop -= Height;
    } else {
        notifyTop = workArea.bottom() + 1 - Height;
    }
    ++notifyCount;
    // Marks this window as part of the count, so that one destroyed without Create does not lower
    // it.
    counted_ = true;
    setGeometry(workArea.right() + 1 - Width, workArea.bottom() + 1 - Height, Width, Height);
    user_ = User;
    // Outside text is escaped: the label shows the nick in bold, nothing of
    // it is read as markup.
    QString html = "<b>" + Escaped(Caption) + "</b><br>";
    if (!User.isEmpty())
        html += "<b>" + Escaped(User) + "</b>";
    html += Escaped(Text);
    lblText->setTextFormat(Qt::RichText);
    lblText->setText(html);
    lblText->setGeometry(7, 5, Width - 14 - LblExit->width(), Height - 10);
    LblExit->move(Width - LblExit->width() - 3, 4);
    setWindowOpacity(180.0 / 255.0);
    if (TimeOut > 0) {
        TimeoutTimer.SetInterval(TimeOut);
        TimeoutTimer.SetEnabled(true);
    }
    show();
}

void NotifyDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && lblText->geometry().contains(event->pos()))
        TextClicked();
}

void NotifyDialog::TextClicked() {
    // Copied before close(), because closing also schedules this window's deletion; the callback
    // then depends on no member.
    const QString user = user_;
    const OpenChat openChat = openChat_;
    close();
    if (openChat && !user.isEmpty())
        openChat(user);
}
