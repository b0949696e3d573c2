#include "shell/modDocumentView.h"

#include "chat/dlgChat.h"
#include "chat/modChat.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The window flags a chat window had as a free window, kept while it is an
// MDI child.
constexpr const char* kFreeWindowFlags = "qvlFreeWindowFlags";

QMdiSubWindow* FrameOf(const QWidget& window) {
    return qobject_cast<QMdiSubWindow*>(window.parentWidget());
}

} // namespace

void modDocumentView::SwitchDocumentView() {
    MdiMode = !MdiMode;
    if (!Context.Chat)
        return;
    QMdiArea* client = nullptr;
    if (MdiMode) {
        client = Context.MainWindow ? Context.MainWindow->findChild<QMdiArea*>() : nullptr;
        if (!client)
            return;
    }
    for (const std::shared_ptr<dlgChat>& window : Context.Chat->Windows()) {
        if (client)
            ToMdiClient(*client, *window);
        else
            ToDesktop(*window);
    }
}

void modDocumentView::ToMdiClient(QMdiArea& client, QWidget& window) {
    if (const QMdiSubWindow* frame = FrameOf(window); frame && frame->mdiArea() == &client)
        return;
    ToDesktop(window);
    const bool shown = !window.isHidden();
    window.setProperty(kFreeWindowFlags, int(window.windowFlags()));
    QMdiSubWindow* frame = client.addSubWindow(&window);
    // The window belongs to its collection: its end takes the frame along,
    // never the other way round. A closed frame only hides (the MDI client
    // would delete it, and the window with it).
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(&window, &QObject::destroyed, frame, &QObject::deleteLater);
    window.setVisible(shown);
    frame->setVisible(shown);
}

void modDocumentView::ToDesktop(QWidget& window) {
    QMdiSubWindow* frame = FrameOf(window);
    if (!frame)
        return;
    const bool shown = !frame->isHidden() && !window.isHidden();
    const QPoint place = window.mapToGlobal(QPoint(0, 0));
    frame->setWidget(nullptr);
    window.setParent(nullptr, Qt::WindowFlags(window.property(kFreeWindowFlags).toInt()));
    frame->deleteLater();
    window.move(place);
    window.setVisible(shown);
}
