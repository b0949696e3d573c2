#pragma once

#include <QString>

// What a chat window asks of the main window and the Codeboard, which lie
// above it: the member being dragged to the buddy tree, and a new snippet
// in the Codeboard's editor. The shell implements it.
class IChatWindowShell {
public:
    // dlgMain.CurrentDragClient; "" ends a drag.
    virtual void SetCurrentDragClient(const QString& nick) = 0;
    // Every group highlight of the buddy tree off (SelectHoverList 0, 0, True).
    virtual void ResetHoverList() = 0;
    // DlgCodeboard.EditNewCode; Receiver: the nicks joined by ";".
    virtual void EditNewCode(const QString& Code, const QString& Title,
                             const QString& Receiver) = 0;

protected:
    ~IChatWindowShell() = default;
};
