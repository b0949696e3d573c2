#pragma once

#include <functional>
#include <memory>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class App;
class dlgChat;

// A chat window as the user sees it: its id, hosts, members, the input box.
struct ChatState {
    QString chatId;
    bool connected = false;
    QString primary;
    QString secondary;
    QStringList members; // in index order
    QString input;       // rtbSend's text
    bool inputLocked = false;
    bool visible = false;
};

// One line the chat box shows: the arguments of the window's AddChatMessage,
// and what the box holds between the line's start and end positions, read
// back as text and as runs of one format each.
struct ChatLine {
    QString chatId;
    QString user;
    QString text; // as given to the window, tags included
    QString sendTime;
    bool system = false;
    int32_t start = 0; // control positions in rtbText
    int32_t end = 0;
    QString shown;     // rtbText's text over [start, end)
    QJsonArray ranges; // [{from, to, text, bold, italic, underline, color, link, picture}]
};

// Everything the harness does with the chat windows, their sessions and the
// chat module goes through here: the windows entering the collection, their
// lines, acknowledgements and typing notices, and the user's actions in a
// window. The rest of the harness sees only the plain records above.
class ChatProbe : public QObject {
public:
    struct Sinks {
        std::function<void(const ChatState&)> windowAdded;
        std::function<void(const ChatLine&)> lineShown;
        std::function<void(const QString& chatId, const QString& nick, bool value)> messageOk;
        std::function<void(const QString& chatId, const QString& text)> statusText;
    };

    ChatProbe(App& app, Sinks sinks);
    ~ChatProbe() override;

    // Watches the windows that enter the collection from now on, and the
    // ones already in it.
    void Attach();
    void Detach();

    std::vector<ChatState> Chats() const;

    // The user's actions in the window that CHAT names (its chat id, or the
    // nick of one of its members). Each answers "" when done, else why the
    // user could not do it.
    //   Type: the input box gets TEXT (its Change event: the typing notice).
    //   Send: Type, then the send button is clicked.
    //   Invite: the invite button's menu item of NICK is clicked.
    //   Leave: the window is closed.
    QString Type(const QString& chat, const QString& text);
    QString Send(const QString& chat, const QString& text);
    QString Invite(const QString& chat, const QString& nick);
    QString Leave(const QString& chat);
    // The file dropped on the input box of the private chat with NICK (the
    // window's drop rules decide whether it is offered); "" when dropped,
    // else why it could not be.
    QString DropFile(const QString& nick, const QString& path);

private:
    std::shared_ptr<dlgChat> Find(const QString& chat) const;
    // The private chat with that member, a shown one first; null for none.
    std::shared_ptr<dlgChat> PrivateChat(const QString& nick) const;
    void Watch(const std::shared_ptr<dlgChat>& window);
    ChatState StateOf(const dlgChat& window) const;
    ChatLine LineOf(const dlgChat& window, const QString& user, const QString& text,
                    const QString& sendTime, bool system, int32_t start, int32_t end) const;
    QJsonArray RangesOf(const dlgChat& window, int32_t start, int32_t end) const;

    App& app_;
    Sinks sinks_;
    std::vector<std::weak_ptr<dlgChat>> watched_;
    bool attached_ = false;
};
