#pragma once

#include "platform/Pump.h"

#include <functional>
#include <QString>
#include <QStringList>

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

    // "Text files|*.txt|All|*.*" as Qt writes it: "Text files (*.txt);;All (*.*)".
    static QString QtFilter(const QString& filter);

private:
    template <typename T> T Modal(const std::function<T()>& dialog);

    Pump* pump_;
};
