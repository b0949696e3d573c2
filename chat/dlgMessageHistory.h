#pragma once

#include "chat/ModChatLogFormat.h"
#include "protocol/IClientWindows.h"

#include <QMainWindow>

class modClient;
class QAction;
class QLabel;
class QStatusBar;
class RichTextBox;
class QToolBar;
class UiService;

// What a history window uses: message boxes and the save dialog, the own
// member's module (own nick, history folder), the chat colours, and the
// program instance whose windows it counts among.
struct dlgMessageHistoryContext {
    UiService* Ui = nullptr;
    const modClient* Client = nullptr;
    ChatLogColors Colors;
    const void* FormOwner = nullptr;
};

// "Chatverlauf": one window per contact showing its history file as it was
// when the window was filled; it exports the history as an HTML page and
// deletes it. An independent top-level window; closing it unloads it.
class dlgMessageHistory : public QMainWindow, public IMessageHistoryWindow {
    Q_OBJECT
public:
    explicit dlgMessageHistory(dlgMessageHistoryContext context);
    ~dlgMessageHistory() override;

    bool IsLoaded() const override { return loaded_; }
    bool IsMinimized() const override { return isMinimized(); }
    void Show() override { show(); }
    void ShowNormal() override { showNormal(); }
    void ShowMessageHistory(const QString& NickName) override;

    QToolBar* tlbHistory = nullptr;
    RichTextBox* rtbHistory = nullptr;
    QStatusBar* staHistory = nullptr;

    // The toolbar's buttons by key: "SaveHistory", "DeleteHistory".
    void tlbHistory_ButtonClick(const QString& Key);
    // The RTF document the view was last filled with.
    QString TextRTF() const { return rtf_; }
    // The status bar's first panel.
    QString PanelText() const;
    QString HistoryFile() const { return m_HistoryFile; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void InitToolbar();
    void LoadHistory();
    void DeleteHistory();
    void SaveHistoryAsHtml();
    // True when path lies in the history folder (links resolved).
    bool InHistoryFolder(const QString& path) const;
    void SetPanel(qsizetype lines);

    dlgMessageHistoryContext ctx_;
    QString m_NickName;
    QString m_HistoryFile;
    QString rtf_;
    QLabel* panel_ = nullptr;
    bool loaded_ = true;
};
