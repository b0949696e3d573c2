// The chat window's frame: load, settings, layout, splitter, window hook,
// flashing and closing. Its contents are in dlgChatDisplay.cpp.

#include "chat/dlgChat.h"

#include "chat/clsTextFormatting.h"
#include "platform/EventGuard.h"
#include "platform/ImageList.h"
#include "platform/VbError.h"
#include "shell/common/FormFlash.h"
#include "shell/common/ISettings.h"
#include "shell/common/modFormDocking.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Form_Load reads Split, Width and Height from this section and Form_Unload writes them back, so
// both sides must keep the same key names.
const QString Section = QStringLiteral("ChatWin");
constexpr int32_t DefaultWidth = 7500;  // twips
constexpr int32_t DefaultHeight = 5000; // twips
constexpr int32_t DefaultSplit = 65;    // percent
// The upper toolbar's height, twips.
constexpr int32_t ToolbarHeight = 360;

// Runs one step of a handler whose failing steps are skipped.
template <class Step> void Skipping(Step step) {
    // Only VbError is swallowed; any other exception leaves the handler and ends the steps after
    // it. A return inside a step leaves that step alone, not the calling method.
    try {
        step();
    } catch (const VbError&) {
    }
}

// The horizontal bar between the chat text and the input area.
class Splitter : public QWidget {
public:
    explicit Splitter(dlgChat& form) : QWidget(&form), form_(form) {
        setCursor(Qt::SizeVerCursor);
        // Without the automatic fill the background role would not be painted, and the Highlight
        // colour set during a drag would not show.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        GuardEvent("dlgChat", [&] {
            form_.picTextBoxSpliter_MouseDown(event->button() == Qt::LeftButton ? 1 : 0);
        });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        GuardEvent("dlgChat", [&] {
            // A move event carries no single button, so the held buttons are tested instead. The y
            // is a screen coordinate because the bar itself moves during the drag, which would
            // shift a local one.
            form_.picTextBoxSpliter_MouseMove((event->buttons() & Qt::LeftButton) ? 1 : 0,
                                              int32_t(event->globalPosition().y()));
        });
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        GuardEvent("dlgChat", [&] { form_.picTextBoxSpliter_MouseUp(); });
    }

private:
    dlgChat& form_;
};

// Holds a closing window until the event loop gets back to it.
class Keeper : public QObject {
public:
    explicit Keeper(std::shared_ptr<dlgChat> window) : window_(std::move(window)) {}

private:
    std::shared_ptr<dlgChat> window_;
};

} // namespace

// The chat text's events.
class dlgChat::TextEvents : public RichTextBoxEvents {
public:
    explicit TextEvents(dlgChat& form) : form_(form) {}
    void MouseMove(int16_t, int16_t, int32_t X, int32_t Y) override {
        form_.rtbText_MouseMove(X, Y);
    }
    void MouseUp(int16_t Button, int16_t, int32_t X, int32_t Y) override {
        form_.rtbText_MouseUp(Button, X, Y);
    }

private:
    dlgChat& form_;
};

// The input box's events.
class dlgChat::SendEvents : public RichTextBoxEvents {
public:
    explicit SendEvents(dlgChat& form) : form_(form) {}
    void Change() override { form_.session_->InputChanged(form_.rtbSend->Text()); }
    void GotFocus() override { form_.cmdSend->setDefault(true); }
    void KeyDown(int16_t& KeyCode, int16_t& Shift) override {
        form_.rtbSend_KeyDown(KeyCode, Shift);
    }
    void KeyPress(int16_t& KeyAscii) override { form_.rtbSend_KeyPress(KeyAscii); }
    void OLEDragDrop(const QStringList& Files) override { form_.DropFiles(Files); }

private:
    dlgChat& form_;
};

// staChat is declared before ctx_ and so is built first; it has to take its scale from the
// parameter, not from the member.
dlgChat::dlgChat(const modChatContext& context)
    : staChat(TwipsPerPixel{context.TwipsPerPixelX, context.TwipsPerPixelY}), ctx_(context) {
    ChatSessionContext session;
    session.Local = ctx_.Client;
    session.Sender = ctx_.Sender;
    session.Encoding = ctx_.Encoding;
    session.Clients = ctx_.Clients;
    session.ConnectionBuilder = ctx_.ConnectionBuilder;
    session.Chat = ctx_.Chat;
    session.Ui = ctx_.Ui;
    session.clock = ctx_.clock;
    session.Random = ctx_.Random;
    session.Codeboard = ctx_.Codeboard;
    // The session must exist before Form_Load, which asks it for the connection state and, through
    // CurrentFrame, for the member count.
    session_ = std::make_unique<ChatSession>(session, *this);
    setObjectName(QStringLiteral("dlgChat"));
    setWindowTitle(QStringLiteral("Chat"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    setFont(font);
    tmrFlashForm.OnTick([this] { tmrFlashForm_Timer(); });
    tmrFlashForm.SetInterval(0);
    CreateControls();
    Form_Load();
}

dlgChat::~dlgChat() {
    // The event objects are members and die before the QWidget base deletes the boxes as its
    // children, so the boxes must drop their pointers first.
    rtbText->SetEvents(nullptr);
    rtbSend->SetEvents(nullptr);
}

int32_t dlgChat::Twips(int pixels, bool vertical) const {
    return pixels * (vertical ? ctx_.TwipsPerPixelY : ctx_.TwipsPerPixelX);
}

int dlgChat::Pixels(int32_t twips, bool vertical) const {
    // Integer division drops the remainder: at 15 twips per pixel 7500 gives 500, but 5000 gives
    // 333, which Twips turns back into 4995.
    return twips / (vertical ? ctx_.TwipsPerPixelY : ctx_.TwipsPerPixelX);
}

void dlgChat::CreateControls() {
    CreateToolbars();
    tlbChatSession->setGeometry(0, 0, width(), Pixels(ToolbarHeight, true));
    rtbText = new RichTextBox(this);
    rtbText->SetLocked(true);
    rtbSend = new RichTextBox(this);
    textEvents_ = std::make_unique<TextEvents>(*this);
    sendEvents_ = std::make_unique<SendEvents>(*this);
    // The box gets a raw pointer; ownership stays with textEvents_, and likewise with sendEvents_
    // for the input box.
    rtbText->SetEvents(textEvents_.get());
    rtbSend->SetEvents(sendEvents_.get());
    cmdSend = new QPushButton(QStringLiteral("&Senden"), this);
    cmdSend->resize(Pixels(915, false), Pixels(375, true));
    picTextBoxSpliter = new Splitter(*this);
    CreateMemberList();
    smnSelectSmiley =
        new SmileyMenu(SmileyMenuContext{ctx_.TwipsPerPixelX, ctx_.TwipsPerPixelY}, this);
    smnSelectSmiley->SetEvents(this);
    connect(cmdSend, &QPushButton::clicked, this,
            [this] { GuardEvent("dlgChat", [&] { cmdSend_Click(); }); });
}

void dlgChat::Form_Load() {
    // 1.
    staChat.Create(this);
    staChat.SetStyle(1);
    // 2. and 3. A stored value that is no whole number in range counts as
    // not stored.
    const auto read = [this](const char* key) {
        return ctx_.Settings ? ctx_.Settings->ReadSetting(Section, QString::fromLatin1(key))
                             : QString();
    };
    splitPercent_ = ChatWindowLayout::SettingValue(read("Split"), DefaultSplit, 1, 99);
    const int32_t w = ChatWindowLayout::SettingValue(read("Width"), DefaultWidth, 1, 1 << 24);
    const int32_t h = ChatWindowLayout::SettingValue(read("Height"), DefaultHeight, 1, 1 << 24);
    // A stored size smaller than one pixel would divide to 0, hence the minimum of 1. A hidden
    // widget gets its resize event only when it is shown, so Relayout is called directly
    // afterwards.
    resize(qMax(1, Pixels(w, false)), qMax(1, Pixels(h, true)));
    // 4. to 8.
    Relayout();
    InitToolbars();
    // The formatter's context holds references to the chat module and the settings, so both must
    // outlive this window.
    formatter_ = std::make_unique<clsTextFormatting>(clsTextFormattingContext{
        *ctx_.Chat, *ctx_.Settings, ctx_.TwipsPerPixelX, ctx_.TwipsPerPixelY});
    formatter_->SetTagStartChar(QStringLiteral("["));
    formatter_->SetTagEndChar(QStringLiteral("]"));
    // 9.
    WindowHook = std::make_unique<clsHook>(static_cast<clsHookEvents*>(this));
    WindowHook->CreateHook(static_cast<QWidget*>(this));
    // These four messages are the cases WindowHook_Before handles; the two lists have to change
    // together.
    WindowHook->AddMessage(WM_MOVING);
    WindowHook->AddMessage(WM_SIZING);
    WindowHook->AddMessage(WM_ENTERSIZEMOVE);
    WindowHook->AddMessage(WM_ACTIVATE);
    // The controls as a chat that is not connected has them.
    SetConnectedControls(session_->Connected());
    session_->SetToolbarButtons();
}

// Gathers the current sizes for both Relayout and the splitter drag, so that the two calculate
// from the same figures. Widget pixels are converted here: a width of 500 becomes 7500 at 15 twips
// per pixel.
ChatWindowLayout::Frame dlgChat::CurrentFrame() const {
    ChatWindowLayout::Frame f;
    f.W = Twips(width(), false);
    f.SH = Twips(height(), true);
    f.H = Twips(tlbChatSession->height(), true);
    f.SB = staChat.Height();
    f.TwipsX = ctx_.TwipsPerPixelX;
    f.TwipsY = ctx_.TwipsPerPixelY;
    f.SplitPercent = splitPercent_;
    f.CountClients = CountClients();
    return f;
}

void dlgChat::Relayout() {
    // The pointer is null until the controls are built; a layout run before that would dereference
    // null pointers in ApplyPlaces.
    if (!lvwClients)
        return;
    tlbChatSession->setGeometry(0, 0, width(), tlbChatSession->height());
    // Arrange fills places_ in twips and ApplyPlaces carries it over to the widgets. The toolbar
    // is stretched first with its height unchanged, since the frame takes H from it.
    ChatWindowLayout::Arrange(CurrentFrame(), places_);
    ApplyPlaces();
    FlashForm(this, tmrFlashForm, false);
    staChat.Resize(this);
}

void dlgChat::ApplyPlaces() {
    const auto place = [this](QWidget* w, const QRect& twips) {
        // Position and size are truncated separately, so an edge can fall a pixel short: at 15
        // twips per pixel, left 25 and width 25 become 1 and 1, although the right edge at 50 lies
        // in pixel 3.
        w->setGeometry(Pixels(twips.left(), false), Pixels(twips.top(), true),
                       Pixels(twips.width(), false), Pixels(twips.height(), true));
    };
    place(picTextBoxSpliter, places_.Splitter);
    place(rtbText, places_.Text);
    place(lvwClients, places_.Clients);
    lvwClients->setColumnWidth(0, Pixels(places_.ClientsColumnWidth, false));
    lvwClients->setVisible(places_.ClientsVisible);
    place(tlbFormat, places_.Format);
    place(rtbSend, places_.Send);
    place(cmdSend, places_.SendButton);
}

void dlgChat::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    GuardEvent("dlgChat", [&] { Relayout(); });
}

bool dlgChat::event(QEvent* event) {
    // Sets only userActivated_; windowActive_, which decides about the flashing, follows
    // WM_ACTIVATE in the hook.
    if (event->type() == QEvent::WindowActivate)
        userActivated_ = true;
    return QWidget::event(event);
}

// --- splitter drag --------------------------------------------------------

void dlgChat::picTextBoxSpliter_MouseDown(int16_t Button) {
    if (Button == 1)
        picTextBoxSpliter->setBackgroundRole(QPalette::Highlight);
}

void dlgChat::picTextBoxSpliter_MouseMove(int16_t Button, int32_t cursorY) {
    if (Button != 1)
        return;
    const ChatWindowLayout::Frame f = CurrentFrame();
    const int32_t top =
        ChatWindowLayout::DragTop(f, places_.Splitter.top(), cursorY, frameGeometry().top());
    // The new top is stored at once because the next move event starts from it. Only the bar moves
    // during the drag; the text and input areas follow in MouseUp.
    places_.Splitter.moveTop(top);
    picTextBoxSpliter->move(0, Pixels(top, true));
    // Keeping the percentage in step with the bar lets the Relayout on release work from the
    // dragged position, and it is also the value saved on closing.
    splitPercent_ = ChatWindowLayout::SplitPercentOf(f, top, splitPercent_);
}

void dlgChat::picTextBoxSpliter_MouseUp() {
    picTextBoxSpliter->setBackgroundRole(QPalette::Button);
    Relayout();
}

// --- window hook ------------------------------------------------------------

void dlgChat::Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) {
    WindowHook_Before(uMsg, wParam, lParam, lngReturnValue);
}

void dlgChat::WindowHook_Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam,
                                LRESULT& lngReturnValue) {
    switch (uMsg) {
    case WM_ACTIVATE:
        // The low word is 0 on deactivation and the high word is nonzero for a minimised window.
        // So 1 counts as active, while 0 and 0x00200001 do not.
        windowActive_ = (wParam & 0xFFFF) != 0 && ((wParam >> 16) & 0xFFFF) == 0;
        if (windowActive_)
            userActivated_ = true;
        return;
    case WM_MOVING:
    case WM_SIZING:
        // For both messages lParam points to the proposed window rectangle, which is handed to
        // SizeMove together with wParam, the dragged edge when sizing. The result becomes 1 only
        // when SizeMove returns true.
        if (ctx_.Docking && lParam &&
            ctx_.Docking->SizeMove(
                this, uMsg == WM_MOVING ? modFormDocking::Moving : modFormDocking::Sizing,
                RectAt(lParam), int32_t(wParam)))
            lngReturnValue = 1;
        return;
    case WM_ENTERSIZEMOVE:
        // Windows sends this once as a move or resize begins, so the docking code hears of the
        // drag before the first WM_MOVING or WM_SIZING. The result is 1 even without docking.
        if (ctx_.Docking)
            ctx_.Docking->EnterSizeMove(this);
        lngReturnValue = 1;
        return;
    default:
        return;
    }
}

// --- flashing ---------------------------------------------------------------

void dlgChat::Flash() {
    FlashForm(this, tmrFlashForm, true);
}

void dlgChat::tmrFlashForm_Timer() {
    // Each tick on an inactive window asks for the taskbar alert again; the first tick after
    // activation makes the stopping call instead.
    if (windowActive_)
        FlashForm(this, tmrFlashForm, false);
    else
        QApplication::alert(this);
}

// --- showing and closing ----------------------------------------------------

void dlgChat::ShowFromPeer(bool minimised) {
    if (minimised)
        showMinimized();
    else
        ShowWindow();
}

void dlgChat::ShowWindow() {
    show();
}

void dlgChat::closeEvent(QCloseEvent* event) {
    event->accept();
    // A repeated close event is still accepted but unloads nothing. The flag is set before the
    // work starts, so a close arriving during the unloading does not run it twice.
    if (unloaded_)
        return;
    unloaded_ = true;
    GuardEvent("dlgChat", [&] {
        // The hook goes first, so no window message reaches WindowHook_Before while the window is
        // being taken apart.
        Form_QueryUnload();
        Form_Unload();
    });
}

void dlgChat::Form_QueryUnload() {
    WindowHook.reset();
}

// Runs the farewell, the input reset and the saving as separate steps, so a VbError in one does
// not keep the window in the collection. If no shared pointer owns the window, the lock yields
// null and no Keeper is made.
void dlgChat::Form_Unload() {
    // The collection may hold the last reference: the window lives on until
    // the event that closes it has returned.
    if (std::shared_ptr<dlgChat> self = weak_from_this().lock())
        (new Keeper(std::move(self)))->deleteLater();
    Skipping([&] {
        if (!Connected())
            return;
        QString user;
        QString address;
        // The first false reports this client as no longer connected, the second leaves out the
        // secondary host. This needs the session still connected, so it comes before the other
        // steps.
        session_->AnnounceClientState(user, address, false, false);
    });
    Skipping([&] {
        // The space makes the remembered input differ from the empty text passed to InputChanged
        // below, even if the box was already empty.
        session_->SetLastInputText(QStringLiteral(" "));
        {
            // Blocks the box's Qt signals only while it is cleared; the inner scope ends before
            // the explicit InputChanged call.
            const QSignalBlocker quiet(rtbSend);
            rtbSend->SetText({});
        }
        session_->InputChanged(rtbSend->Text());
    });
    Skipping([&] {
        // A minimised or maximised window has no size worth restoring, so nothing is written then,
        // and the split keeps its stored value too.
        if (!ctx_.Settings || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            return;
        ctx_.Settings->WriteSetting(Section, QStringLiteral("Width"),
                                    QString::number(Twips(width(), false)));
        ctx_.Settings->WriteSetting(Section, QStringLiteral("Height"),
                                    QString::number(Twips(height(), true)));
        ctx_.Settings->WriteSetting(Section, QStringLiteral("Split"),
                                    QString::number(splitPercent_));
    });
    smnSelectSmiley->HideSmileyMenu();
    // Comes last because it may release the collection's reference to this window; the id is
    // passed in lower case.
    if (ctx_.Chat)
        ctx_.Chat->RemoveChatWindow(ChatId().toLower());
}
