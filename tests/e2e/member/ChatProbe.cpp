/*
 * Lets a test watch and operate the chat windows of a running App. Attach registers with the chat
 * module and watches the windows already open and those reported later; their signals then reach
 * the sinks as states, lines and values. The acting methods look up a window by chat or nick and
 * do what a user would do there. They return an empty string when the step was taken, otherwise a
 * sentence saying why not. Windows are remembered weakly, so the probe does not keep a closed one
 * alive.
 */
#include "tests/e2e/member/ChatProbe.h"

#include "chat/ChatSession.h"
#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "platform/RichTextBox.h"
#include "shell/App.h"

#include <QJsonObject>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

// The part of a picture's resource name that names it (the smiley's file).
QString PictureName(const QTextCharFormat& format) {
    if (!format.isImageFormat())
        return {};
    QString name = format.toImageFormat().name();
    // Without a colon indexOf gives -1, and mid(0) then takes the whole name. With one,
    // "x:a%20b.gif" becomes "a b.gif".
    const qsizetype colon = name.indexOf(u':');
    return QUrl::fromPercentEncoding(name.mid(colon + 1).toLatin1());
}

QJsonObject RunOf(const QTextCharFormat& format, const QColor& linkColour) {
    // A format without a brush still answers with black, so the property has to be asked for to
    // tell "no colour" from black text.
    const bool coloured = format.hasProperty(QTextFormat::ForegroundBrush);
    const QColor colour = format.foreground().color();
    const bool underline = format.fontUnderline();
    // Text counts as a link when it is an anchor, or when it is underlined in the link colour;
    // underlining in another colour is not enough.
    return {{"bold", format.fontWeight() >= QFont::Bold},
            {"italic", format.fontItalic()},
            {"underline", underline},
            {"color", coloured ? colour.name() : QString()},
            {"link", format.isAnchor() || (underline && coloured && colour == linkColour)},
            {"picture", PictureName(format)}};
}

bool SameFormat(const QJsonObject& a, const QJsonObject& b) {
    // Compares the format keys only. A run also carries from, to and text, which differ between
    // neighbours and would prevent every merge.
    for (const char* key : {"bold", "italic", "underline", "color", "link", "picture"})
        if (a[key] != b[key])
            return false;
    return true;
}

} // namespace

ChatProbe::ChatProbe(App& app, Sinks sinks) : app_(app), sinks_(std::move(sinks)) {}

ChatProbe::~ChatProbe() {
    // The observer and the connections call back into this object, so they have to go before it
    // does.
    Detach();
}

void ChatProbe::Attach() {
    // Without a chat module attached_ stays false, so Attach can be called again later.
    if (!app_.modChat)
        return;
    // Set before registering, because the observer ignores windows while it is false.
    attached_ = true;
    app_.modChat->SetWindowObserver([this](const std::shared_ptr<dlgChat>& window) {
        if (!attached_)
            return;
        // Watching comes before reporting, so a line added while the sink handles the new window
        // is not missed.
        Watch(window);
        if (sinks_.windowAdded)
            sinks_.windowAdded(StateOf(*window));
    });
    // Windows already open are watched but not reported as added; Chats() returns their states.
    for (const std::shared_ptr<dlgChat>& window : app_.modChat->Windows())
        Watch(window);
}

void ChatProbe::Detach() {
    if (!attached_)
        return;
    attached_ = false;
    if (app_.modChat)
        app_.modChat->SetWindowObserver(nullptr);
    for (const std::weak_ptr<dlgChat>& kept : watched_)
        if (const std::shared_ptr<dlgChat> window = kept.lock()) {
            // Watch connects to the window and to its session, so both have to be disconnected.
            window->disconnect(this);
            window->Session().disconnect(this);
        }
    watched_.clear();
}

void ChatProbe::Watch(const std::shared_ptr<dlgChat>& window) {
    // A second set of connections would deliver each event twice. An expired entry locks to null
    // and matches no live window.
    for (const std::weak_ptr<dlgChat>& kept : watched_)
        if (kept.lock() == window)
            return;
    // Watched once, also when the chat module re-keys it: its events name the
    // chat id it has when they happen.
    std::erase_if(watched_, [](const std::weak_ptr<dlgChat>& w) { return w.expired(); });
    watched_.push_back(window);
    // The handlers capture the plain pointer. A shared one, held by a connection of the window
    // itself, would keep that window alive. The connections end with the window or with the probe,
    // whichever goes first.
    dlgChat* w = window.get();
    connect(w, &dlgChat::LineAdded, this,
            [this, w](const QString& user, const QString& text, const QString& sendTime,
                      bool system, int start, int end) {
                if (sinks_.lineShown)
                    sinks_.lineShown(LineOf(*w, user, text, sendTime, system, start, end));
            });
    connect(w, &dlgChat::StatusTextChanged, this, [this, w](const QString& text) {
        if (sinks_.statusText)
            sinks_.statusText(w->ChatId(), text);
    });
    connect(&w->Session(), &ChatSession::MessageOkSet, this,
            [this, w](const QString& nick, bool value) {
                if (sinks_.messageOk)
                    sinks_.messageOk(w->ChatId(), nick, value);
            });
}

std::vector<ChatState> ChatProbe::Chats() const {
    std::vector<ChatState> states;
    if (!app_.modChat)
        return states;
    for (const std::shared_ptr<dlgChat>& window : app_.modChat->Windows())
        states.push_back(StateOf(*window));
    return states;
}

ChatState ChatProbe::StateOf(const dlgChat& window) const {
    const ChatSession& session = window.Session();
    ChatState state;
    state.chatId = session.ChatId();
    state.connected = session.Connected();
    state.primary = session.PrimaryHostName();
    state.secondary = session.SecondaryHostName();
    // The session counts its clients from 1, so the last index is the count itself.
    for (int32_t i = 1; i <= session.CountClients(); ++i)
        state.members << session.Client(i).NickName;
    state.input = window.rtbSend->Text();
    state.inputLocked = window.rtbSend->Locked();
    state.visible = window.isVisible();
    return state;
}

ChatLine ChatProbe::LineOf(const dlgChat& window, const QString& user, const QString& text,
                           const QString& sendTime, bool system, int32_t start, int32_t end) const {
    ChatLine line;
    line.chatId = window.Session().ChatId();
    line.user = user;
    line.text = text;
    line.sendTime = sendTime;
    line.system = system;
    line.start = start;
    line.end = end;
    // Here the second argument is a length, whereas RangesOf takes the end position.
    line.shown = window.rtbText->TextRange(start, end - start);
    line.ranges = RangesOf(window, start, end);
    return line;
}

// Runs of one format over [start, end) of the chat box, in control
// positions relative to start; neighbouring fragments of one format merge.
QJsonArray ChatProbe::RangesOf(const dlgChat& window, int32_t start, int32_t end) const {
    const RichTextBox& box = *window.rtbText;
    // The walk runs over document positions, and each result is turned back into control
    // positions, which is what start and end are given in.
    const int from = box.DocumentPosition(start);
    const int to = box.DocumentPosition(end);
    const QColor linkColour = app_.modChat->ColorLink;
    QJsonArray ranges;
    QJsonObject run;
    // Begins with the block that contains from and stops at the first one starting at or after to,
    // since to is exclusive.
    for (QTextBlock block = box.document()->findBlock(from);
         block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the range: for 10 to 20, a fragment covering 8 to 14 gives a =
            // 10 and b = 14, and its text is taken from offset 2 for 4 characters.
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            if (a >= b)
                continue;
            const QJsonObject format = RunOf(fragment.charFormat(), linkColour);
            const QString text = fragment.text().mid(a - fragment.position(), b - a);
            // Merging needs the same format and no gap: the open run must end exactly where this
            // fragment begins. A position between them that is in no fragment, such as a paragraph
            // break the control counts, keeps them apart.
            if (!run.isEmpty() && SameFormat(run, format) &&
                run["to"].toInt() == box.ControlPosition(a) - start) {
                run["to"] = box.ControlPosition(b) - start;
                run["text"] = run["text"].toString() + text;
                continue;
            }
            if (!run.isEmpty())
                ranges.append(run);
            // Starts a new run as a copy of the format and adds the position and the text to it.
            run = format;
            run["from"] = box.ControlPosition(a) - start;
            run["to"] = box.ControlPosition(b) - start;
            run["text"] = text;
        }
    }
    // A run is appended only when the next one begins, so the last is still open here. A range
    // without text has none, and the array stays empty.
    if (!run.isEmpty())
        ranges.append(run);
    return ranges;
}

std::shared_ptr<dlgChat> ChatProbe::Find(const QString& chat) const {
    if (!app_.modChat)
        return nullptr;
    // The chat id goes first, in lower case, so it wins over a nick of the same spelling.
    if (std::shared_ptr<dlgChat> window = app_.modChat->Window(chat.toLower()))
        return window;
    for (const std::shared_ptr<dlgChat>& window : app_.modChat->Windows()) {
        const ChatSession& session = window->Session();
        // Client indexes begin at 1, so a value above 0 means the nick is in the chat. The last
        // chat nick finds a window even when the nick is not among its clients; the first match
        // wins.
        if (session.GetConferenceClientIndex(chat) > 0 ||
            session.LastChatNick().compare(chat, Qt::CaseInsensitive) == 0)
            return window;
    }
    return nullptr;
}

QString ChatProbe::Type(const QString& chat, const QString& text) {
    const std::shared_ptr<dlgChat> window = Find(chat);
    if (!window)
        return "no chat window " + chat;
    RichTextBox& input = *window->rtbSend;
    if (!input.isVisible())
        return QStringLiteral("the input box is not shown");
    // SetText works from code, so the conditions that would stop a user's typing are tested here
    // first.
    if (!input.isEnabled() || input.Locked())
        return QStringLiteral("the input box is locked");
    input.SetText(text);
    return {};
}

QString ChatProbe::Send(const QString& chat, const QString& text) {
    const QString typed = Type(chat, text);
    // Passes on the reason from Type. An empty answer also means that Find has just found this
    // chat, so its result is used below without a test.
    if (!typed.isEmpty())
        return typed;
    QPushButton& send = *Find(chat)->cmdSend;
    // Clicking a disabled button does nothing and reports nothing, so it has to be noticed here.
    // The test comes after typing, when the text is already in the box.
    if (!send.isEnabled())
        return QStringLiteral("the send button is not enabled");
    send.click();
    return {};
}

QString ChatProbe::Invite(const QString& chat, const QString& nick) {
    const std::shared_ptr<dlgChat> window = Find(chat);
    if (!window)
        return "no chat window " + chat;
    ChatSession& session = window->Session();
    // The session's connection stands for the state of the button, which is not itself looked at.
    if (!session.Connected())
        return QStringLiteral("the invite button is not enabled");
    // Only nicks on offer may be invited, compared without regard to case; a refusal lists the
    // offers to make a failed test readable.
    const QStringList offered = session.BuildInviteMenu();
    if (!offered.contains(nick, Qt::CaseInsensitive))
        return "the invite menu does not offer " + nick + " (it offers: " + offered.join(", ") +
               ")";
    session.Invite(nick);
    return {};
}

QString ChatProbe::Leave(const QString& chat) {
    const std::shared_ptr<dlgChat> window = Find(chat);
    if (!window)
        return "no chat window " + chat;
    // Closing goes through the window's own close handling, as it does for the user.
    window->close();
    return {};
}

std::shared_ptr<dlgChat> ChatProbe::PrivateChat(const QString& nick) const {
    if (!app_.modChat)
        return nullptr;
    std::shared_ptr<dlgChat> found;
    for (const std::shared_ptr<dlgChat>& window : app_.modChat->Windows()) {
        // A private chat has exactly one client, and its last chat nick must match, ignoring case.
        if (window->CountClients() != 1 ||
            window->LastChatNick().compare(nick, Qt::CaseInsensitive) != 0)
            continue;
        // A visible window wins at once, even over a hidden one met earlier; the first hidden
        // match is returned only when none is visible.
        if (window->isVisible())
            return window;
        if (!found)
            found = window;
    }
    return found;
}

// A drop reaches only a shown and enabled box; a locked one takes it.
QString ChatProbe::DropFile(const QString& nick, const QString& path) {
    const std::shared_ptr<dlgChat> window = PrivateChat(nick);
    if (!window)
        return "no private chat with " + nick + " is open";
    if (!window->rtbSend->isVisible())
        return "the input box of the chat with " + nick + " is not shown";
    if (!window->rtbSend->isEnabled())
        return "the input box of the chat with " + nick + " is not enabled";
    // Hands the path straight to the window without a real drag, hence the checks above. The empty
    // answer says that the file was dropped, not that it was transferred.
    window->DropFiles({path});
    return {};
}
