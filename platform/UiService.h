#pragma once

#include "platform/Pump.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QCoreApplication;

// An open or save dialog as the common dialog control asks for it.
struct FileDialogRequest {
    // The flags of the dialog the program knows (others pass unnoticed).
    enum Flags : int32_t {
        OverwritePrompt = 0x2,
        AllowMultiSelect = 0x200,
        FileMustExist = 0x1000,
    };
    bool save = false;
    QString title;
    // Description and pattern ("*.bas;*.cls") of each entry of the type list.
    QList<QPair<QString, QString>> filters;
    int32_t filterIndex = 1; // 1-based; the first entry when out of range
    QString initialDir;
    QString fileName; // proposed: a name, or a path that overrides initialDir
    int32_t flags = 0;
};

struct FileDialogChoice {
    QString path; // with several files chosen: their folder
    int32_t filterIndex = 1;
};

struct FontChoice {
    QString name;
    double pointSize = 0;
    int weight = 400; // 100 to 900, 400 normal, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int32_t color = 0; // colour reference 0x00BBGGRR
};

struct PrinterRequest {
    int32_t flags = 0;
    int32_t fromPage = 0;
    int32_t toPage = 0;
    int32_t minPage = 0;
    int32_t maxPage = 0;
    int32_t copies = 1;
};

struct PrinterChoice {
    QString deviceName;
    int32_t orientation = 1; // 1 portrait, 2 landscape
    int32_t fromPage = 0;
    int32_t toPage = 0;
    int32_t copies = 1;
};

// Message boxes, input boxes and the common dialogs. The real one shows Qt
// dialogs; tests script the answers, so no test ever blocks in a dialog.
class UiService {
public:
    // Buttons and icons combine as the language's MsgBox style values do.
    enum Style : int {
        OkOnly = 0,
        OkCancel = 1,
        AbortRetryIgnore = 2,
        YesNoCancel = 3,
        YesNo = 4,
        RetryCancel = 5,
        Critical = 16,
        Question = 32,
        Exclamation = 48,
        Information = 64,
        SystemModal = 4096,
    };
    enum Result : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    virtual ~UiService() = default;

    virtual int MsgBox(const QString& prompt, int style, const QString& title) = 0;
    // Answers the entered text, "" on Cancel.
    virtual QString InputBox(const QString& prompt, const QString& title,
                             const QString& defaultText) = 0;
    // As InputBox, the text shown as "*" while it is typed.
    virtual QString PasswordBox(const QString& prompt, const QString& title) = 0;
    // Answer the chosen path, "" on Cancel. filter as "Description|*.ext|...".
    virtual QString OpenFileName(const QString& title, const QString& filter,
                                 const QString& initialPath) = 0;
    virtual QString SaveFileName(const QString& title, const QString& filter,
                                 const QString& initialPath) = 0;

    // The common dialogs, modal to the active window; nothing on Cancel.
    virtual std::optional<FileDialogChoice> FileDialog(const FileDialogRequest& request) = 0;
    // Starts from the colour reference (0x00BBGGRR) and 16 white custom colours.
    virtual std::optional<int32_t> ChooseColor(int32_t color, int32_t flags) = 0;
    // Starts from the default font; the colour comes back as it was given.
    virtual std::optional<FontChoice> ChooseFont(int32_t color, int32_t flags) = 0;
    virtual std::optional<PrinterChoice> ChoosePrinter(const PrinterRequest& request) = 0;
    // The printer that printing goes to becomes the installed one of that
    // name; nothing changes when none has it.
    virtual void SetCurrentPrinter(const QString& deviceName) = 0;
    // Opens the help file (command and context as the help viewer takes them).
    virtual void ShowHelp(const QString& helpFile, int32_t command, int32_t context) = 0;
};

// The real one, on Qt's dialogs. Outside text is always shown as plain text.
class QtUiService : public UiService {
public:
    // Every dialog runs as a wait of pump (when given), so that a program end
    // asked for while it is open waits until it has closed.
    explicit QtUiService(Pump* pump = nullptr) : pump_(pump) {}

    int MsgBox(const QString& prompt, int style, const QString& title) override;
    QString InputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override;
    QString PasswordBox(const QString& prompt, const QString& title) override;
    QString OpenFileName(const QString& title, const QString& filter,
                         const QString& initialPath) override;
    QString SaveFileName(const QString& title, const QString& filter,
                         const QString& initialPath) override;
    std::optional<FileDialogChoice> FileDialog(const FileDialogRequest& request) override;
    std::optional<int32_t> ChooseColor(int32_t color, int32_t flags) override;
    std::optional<FontChoice> ChooseFont(int32_t color, int32_t flags) override;
    std::optional<PrinterChoice> ChoosePrinter(const PrinterRequest& request) override;
    void SetCurrentPrinter(const QString& deviceName) override;
    QString CurrentPrinter() const { return currentPrinter_; }
    void ShowHelp(const QString& helpFile, int32_t command, int32_t context) override;

    // Qt's own texts (the standard buttons, the file dialog's labels) in
    // German like every other text of the program, from Qt's catalogue
    // owned by app; false when that catalogue is not installed.
    static bool UseGermanQtTexts(QCoreApplication& app);
    // "Text files|*.txt|All|*.*" as Qt writes it: "Text files (*.txt);;All (*)".
    static QString QtFilter(const QString& filter);
    // Each entry as Qt's dialog takes it: "Description (patterns)", the
    // patterns separated by blanks, "*.*" (every file) as "*".
    static QStringList QtNameFilters(const QList<QPair<QString, QString>>& filters);

private:
    template <typename T> T Modal(const std::function<T()>& dialog);

    Pump* pump_;
    QString currentPrinter_; // "" for the system's default printer
};
