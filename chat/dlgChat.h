#pragma once

#include "chat/ChatSession.h"
#include "chat/ChatWindowLayout.h"
#include "chat/IChatSessionView.h"
#include "chat/modChat.h"
#include "chat/SmileyMenu.h"
#include "controls/clsStatusBar.h"
#include "controls/StatusWindow.h"
#include "hooklib/clsHook.h"
#include "platform/RichTextBox.h"
#include "platform/VbTimer.h"
#include "protocol/IChatWindows.h"

#include <memory>
#include <QStringList>
#include <QWidget>

class clsTextFormatting;
class ImageList;
class QAction;
class QMenu;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The window of one chat, private or conference. Its session (members,
// hosts, delivery, typing notices) is the ChatSession it owns; the window
// shows the lines, lays out its controls in twips, snaps to the screen and
// the program's other windows, flashes its caption and handles the user's
// input. Closing it unloads it: it leaves modChat's collection.
class dlgChat : public QWidget,
                public IChatWindow,
                public IChatSessionView,
                public std::enable_shared_from_this<dlgChat>,
                private clsHookEvents,
                public SmileyMenuEvents {
    Q_OBJECT
public:
    // context.Chat and context.Settings are required.
    explicit dlgChat(const modChatContext& context);
    ~dlgChat() override;

    ChatSession& Session() { return *session_; }
    const ChatSession& Session() const { return *session_; }

    // --- IChatWindow: the session's members ---
    QString ChatId() const override { return session_->ChatId(); }
    void SetChatId(const QString& ChatId) override { session_->SetChatId(ChatId); }
    bool Connected() const override { return session_->Connected(); }
    void SetConnected(bool connected) override { session_->SetConnected(connected); }
    void ShowFromPeer(bool minimised) override;
    bool UserActivated() const override { return userActivated_; }
    QString PrimaryHostName() const override { return session_->PrimaryHostName(); }
    QString SecondaryHostName() const override { return session_->SecondaryHostName(); }
    void SetPrimaryHost(const QString& NickName, const QString& RemoteIP,
                        const QString& LAN_IP) override;
    void SetSecondaryHost(const QString& NickName, const QString& RemoteIP,
                          const QString& LAN_IP) override;
    int32_t CountClients() const override { return session_->CountClients(); }
    QString LastChatNick() const override { return session_->LastChatNick(); }
    int32_t GetConferenceClientIndex(const QString& ChatNick) const override;
    void AddConferenceClient(const QString& ChatNick, const QString& RemoteIP) override;
    void AddChatMessage(const QString& UserName, const QString& Text, const QString& SendTime,
                        bool SystemMessage) override;
    void SendChatMessage(const QString& SenderClient, const QString& Text, bool MessageOk) override;
    void SendMessageOk(const QString& OkAnswerNick, const QString& MessageSender,
                       const QString& MessageSenderIP, bool SendToPrimaryHost) override;
    void SetMessageOk(const QString& ChatNick, bool Value, bool SetMessage) override;
    void GotRemoteTyping(const QString& NickName, bool TypingState) override;
    void SendRemoteTyping(const QString& TypingClient, bool TypingState) override;
    void AnnounceClientState(const QString& strUser, const QString& strRemoteIP, bool IsConnected,
                             bool SendSecondaryHost) override;
    void ErrorSendingMessage(bool ResetMsgOk) override;
    virtual void SendChatProperties(const QString& User);
    virtual void SendChatClients(const QString& User, const QString& RemoteIP);

    bool Visible() const { return isVisible(); }
    virtual void ShowWindow();
    // Starts the caption flashing (the main window opening a chat).
    virtual void Flash();

    // --- IChatSessionView ---
    // Appends one line to the chat text and writes it to every member's
    // history; raises LineAdded at the end.
    void AddChatMessage(const QString& UserName, QString& Text, QString& SendTime,
                        bool SystemMessage) override;
    QString InputText() const override;
    void ClearInput() override;
    void SetInputLocked(bool locked) override;
    void SetConnectedControls(bool connected) override;
    void SetFileTransferEnabled(bool enabled) override;
    void SetStatusText(const QString& text) override;
    void SetCaption(const QString& caption) override;
    void AddMemberItem(const QString& nick) override;
    void RemoveMemberItem(const QString& nick) override;
    // Every member's icon from its online state in the buddy model.
    void UpdateClientStates() override;
    // The form's Resize handler.
    void Relayout() override;

    // The input box's drop: only the first file counts.
    void DropFiles(const QStringList& paths);

    // The window hook's Before event (moving, sizing, activation).
    void WindowHook_Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue);

    // --- the controls' events, as the controls raise them ---
    void tlbChatSession_ButtonClick(const QString& Key);
    void tlbFormat_ButtonClick(const QString& Key);
    void cmdSend_Click();
    void rtbSend_KeyDown(int16_t& KeyCode, int16_t& Shift);
    void rtbSend_KeyPress(int16_t& KeyAscii);
    // X, Y: twips in the chat text's area.
    void rtbText_MouseMove(int32_t X, int32_t Y);
    void rtbText_MouseUp(int16_t Button, int32_t X, int32_t Y);
    // point: pixels in the member list's viewport.
    void lvwClients_MouseDown(QPoint point);
    void lvwClients_MouseUp(int16_t Button, QPoint point);
    void lvwClients_KeyUp(int16_t KeyCode);
    void lvwClients_OLEStartDrag();
    void lvwClients_OLECompleteDrag();
    void Menu_UserPopup_SendMessage_Click();
    void Menu_UserPopup_StateMessage_Click();
    void Menu_UserPopup_AddToFriendlist_Click();
    // cursorY: screen pixels.
    void picTextBoxSpliter_MouseDown(int16_t Button);
    void picTextBoxSpliter_MouseMove(int16_t Button, int32_t cursorY);
    void picTextBoxSpliter_MouseUp();
    void tmrFlashForm_Timer();

    // The controls, as the form names them.
    RichTextBox* rtbText = nullptr;
    RichTextBox* rtbSend = nullptr;
    QPushButton* cmdSend = nullptr;
    clsStatusBar staChat;
    QToolBar* tlbChatSession = nullptr;
    QToolBar* tlbFormat = nullptr;
    QTreeWidget* lvwClients = nullptr;
    QWidget* picTextBoxSpliter = nullptr;
    SmileyMenu* smnSelectSmiley = nullptr;
    VbTimer tmrFlashForm;
    QMenu* Menu_UserPopup = nullptr;
    QAction* Menu_UserPopup_SendMessage = nullptr;
    QAction* Menu_UserPopup_StateMessage = nullptr;
    QAction* Menu_UserPopup_AddToFriendlist = nullptr;
    QMenu* Menu_AddClient = nullptr;

    // A toolbar button by its key; null for none.
    QAction* Button(const QString& Key) const;
    // The member list's entry of a nick (any case); null for none.
    QTreeWidgetItem* MemberItem(const QString& nick) const;
    // The icon key an entry shows.
    static QString ItemIconKey(const QTreeWidgetItem* item);

    int32_t SplitPercent() const { return splitPercent_; }
    bool WindowActive() const { return windowActive_; }
    // The controls' places as the last layout left them, twips.
    const ChatWindowLayout::Controls& Places() const { return places_; }
    ChatWindowLayout::Frame CurrentFrame() const;
    const clsTextFormatting& Formatter() const { return *formatter_; }

signals:
    // At the end of AddChatMessage; Start and End: the line's range in the
    // chat text's positions.
    void LineAdded(const QString& UserName, const QString& Text, const QString& SendTime,
                   bool SystemMessage, int Start, int End);
    void StatusTextChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class TextEvents;
    class SendEvents;

    // --- frame (dlgChat.cpp) ---
    void Form_Load();
    void CreateControls();
    void ApplyPlaces();
    void Form_QueryUnload();
    void Form_Unload();
    void Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) override;
    int32_t Twips(int pixels, bool vertical) const;
    int Pixels(int32_t twips, bool vertical) const;

    // --- display and actions (dlgChatDisplay.cpp) ---
    void InitToolbars();
    void CreateToolbars();
    void CreateMemberList();
    void SelectSmiley(int16_t Index) override;
    void InsertAroundSelection(const QString& open, const QString& close);
    void WordCompletion();
    void OfferFile();
    void OfferToFirstMember(const QString& path);
    void OpenLink(const QString& Link);
    void ShowUserPopup(QPoint globalPos);
    // ConnectClient to the selected member.
    void ConnectSelected(const QString& ConnectionType);
    void InviteMenu();
    void ResetInputFont();
    QString LocalNick() const;

    modChatContext ctx_;
    std::unique_ptr<ChatSession> session_;
    std::unique_ptr<clsTextFormatting> formatter_;
    std::unique_ptr<clsHook> WindowHook;
    std::unique_ptr<TextEvents> textEvents_;
    std::unique_ptr<SendEvents> sendEvents_;
    std::unique_ptr<ImageList> imlToolbar;
    std::unique_ptr<ImageList> imlClientList;
    ChatWindowLayout::Controls places_;
    int32_t splitPercent_ = 65;
    bool windowActive_ = false;
    bool userActivated_ = false;
    bool unloaded_ = false;
    int32_t CompletionIndex = 0;
    QStringList CompletionWords;
};
