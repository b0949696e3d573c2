#pragma once

#include "codeboard/CFormatVB.h"
#include "codeboard/CodeTree.h"
#include "protocol/ICodeboard.h"

#include <cstdint>
#include <optional>
#include <QMap>
#include <QString>
#include <QStringList>

class Clock;
class IEventSound;
class ISettings;
class modClient;
class UiService;

// What the code exchange uses. A missing service skips its step.
struct CodeExchangeContext {
    // LocalNick for the ids, HistoryFolder for the history file.
    const modClient* Local = nullptr;
    // The local date and time of the ids.
    const Clock* clock = nullptr;
    // [MessageWindow] CreateCodeLog.
    ISettings* Settings = nullptr;
    UiService* Ui = nullptr;
    IEventSound* Sound = nullptr;
    // The per-user folder of "code.style", ending with "/"; "" for none.
    QString UserFolder;
};

// The Codeboard window's side of the exchange, which the window implements.
class ICodeExchangeView {
public:
    // The current-codes tree's selected node: peer and id of a code node,
    // peer and "" for a peer node, nothing when no node is selected.
    struct Selection {
        QString peer, id;
    };
    virtual std::optional<Selection> SelectedCurrentCode() const = 0;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void ShowCurrentCode(const QString& code) = 0;
    // Starts flashing the window.
    virtual void Flash() = 0;

protected:
    ~ICodeExchangeView() = default;
};

// The data side of the Codeboard: the code ids, the two code trees, the
// partner list of chat windows through which codes go out, sending,
// receiving and local copies, and the history file. No widget.
//
// A received code is filed under the peer it came from and replaces only
// that peer's code of the same id. A history file that cannot be read is
// moved aside before the next save, never overwritten.
class CodeExchange : public ICodeboardWindows {
public:
    CodeExchange(CodeExchangeContext context, ICodeExchangeView& view);

    static QString HistoryFileName() { return QStringLiteral("codehistory.xml"); }

    const CodeTree& CurrentCodes() const { return current_; }
    const CodeTree& History() const { return history_; }
    int32_t CodeCounter() const { return codeCounter_; }
    QString CurrentCodeId;

    bool CreateLog() const { return createLog_; }
    void SetCreateLog(bool value) { createLog_ = value; }
    QString PathXML() const { return pathXml_; }
    void SetPathXML(const QString& path) { pathXml_ = path; }

    static QString StyleSheetFileName() { return QStringLiteral("code.style"); }

    // The window's load: the settings, the style sheet and the history file.
    void Load();
    // "code.style", seeded with the default sheet when it is missing or
    // empty, styles the highlighter (RTF). A file that cannot be read or
    // seeded leaves the default sheet in use.
    void LoadStyleSheet();
    CFormatVB Highlighter;

    // "id_", the seconds from the local time now to 1970-01-01 as eight hex
    // digits of a 32-bit two's complement (past 2038 its low 32 bits), the
    // own nick, the counter after its increase in hex.
    QString NewCodeId();
    bool HasChatWindow(const QString& nick) const;
    // Entry 0 is the hidden placeholder "".
    const QStringList& ReceiverMenu() const { return receiverMenu_; }

    // ICodeboardWindows. The first window registered for a nick stays.
    void ChangeUserStatus(const QString& NickName, ICodeSender* window) override;
    void ForgetWindow(const ICodeSender* window) override;

    // UID "" gets a new id, written back. Local copies first, then the
    // sends; receivers without a registered window are skipped.
    void SendCodeToUsers(const QString& Code, const QString& Title, const QStringList& Receivers,
                         QString& UID);
    void GotCode(const QString& Sender, const QString& UID, const QString& Code,
                 const QString& Title, bool FromLocal);

    void LoadCodeHistory();
    void SaveCodeHistory();

private:
    CodeExchangeContext ctx_;
    ICodeExchangeView& view_;
    CodeTree current_;
    CodeTree history_;
    int32_t codeCounter_ = 0;
    bool createLog_ = false;
    QString pathXml_;
    // The history file was there but could not be read whole.
    bool historyUnreadable_ = false;
    // The partner list, keyed by the lower-cased nick.
    QMap<QString, ICodeSender*> partners_;
    QStringList receiverMenu_{QString()};
};
