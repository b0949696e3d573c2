#pragma once

#include <QString>

// What a chat session (ChatSession: members, hosts, delivery and typing
// notices) asks of the window that shows it. dlgChat implements it; the
// session's tests use a recording fake. Nothing here is called with peer
// text that the view may render as markup: lines go through AddChatMessage,
// which inserts plain text.
class IChatSessionView {
public:
    // Shows one line and writes it to every member's history (the window
    // calls back ChatSession::WriteHistoryForClients and GotRemoteTyping).
    // Text may come back with CR LF appended, SendTime with the time.
    virtual void AddChatMessage(const QString& UserName, QString& Text, QString& SendTime,
                                bool SystemMessage) = 0;

    // The input box's text (rtbSend), as typed, tags included.
    virtual QString InputText() const = 0;
    // Empties the input box and resets its selection format (bold, italic and
    // underline off, the window-text colour, no bullet, the box's font).
    virtual void ClearInput() = 0;
    // Locks or unlocks the input box (a locked box keeps its text).
    virtual void SetInputLocked(bool locked) = 0;
    // The controls that follow the connection: the session toolbar's
    // "SendCode" and "AddConferenceClient", every format button, the send
    // button, the input box (locked and greyed when off); off also hides the
    // smiley picker.
    virtual void SetConnectedControls(bool connected) = 0;
    // The session toolbar's "FileTransfer" button.
    virtual void SetFileTransferEnabled(bool enabled) = 0;
    // The status bar text (typing notices); "" clears it.
    virtual void SetStatusText(const QString& text) = 0;
    // The window caption.
    virtual void SetCaption(const QString& caption) = 0;
    // The member list (lvwClients): an entry keyed by the lower-cased nick.
    virtual void AddMemberItem(const QString& nick) = 0;
    virtual void RemoveMemberItem(const QString& nick) = 0;
    // The member list's state icons follow the buddy model.
    virtual void UpdateClientStates() = 0;
    // The layout (the form's Resize handler): the member list shows only in
    // a conference.
    virtual void Relayout() = 0;

protected:
    ~IChatSessionView() = default;
};
