#pragma once

#include <QPointer>

class modChat;
class QMdiArea;
class QWidget;

// What the document view reaches: the chat windows' collection
// (modChat.ChatWindows, null while there is none) and the main window, whose
// MDI client takes them in.
struct modDocumentViewContext {
    const modChat* Chat = nullptr;
    QPointer<QWidget> MainWindow;
};

// The document view: the chat windows are either free windows on the
// desktop or MDI children of the main window, all of them alike.
class modDocumentView {
public:
    modDocumentViewContext Context;
    // True while the chat windows are MDI children of the main window.
    bool MdiMode = false;

    // Toggles MdiMode and moves every chat window of the collection into the
    // main window's MDI client, or back onto the desktop. Without an MDI
    // client no window moves, though the mode has changed.
    void SwitchDocumentView();

    // A window in its own frame inside the MDI client, keeping its
    // visibility; nothing for one already there.
    static void ToMdiClient(QMdiArea& client, QWidget& window);
    // A child of an MDI client back to a free window at the same place on
    // the screen, with the window flags it had, keeping its visibility;
    // nothing for a window that is no MDI child.
    static void ToDesktop(QWidget& window);
};
