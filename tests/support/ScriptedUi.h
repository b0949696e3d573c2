#pragma once

#include "platform/UiService.h"

#include <deque>
#include <functional>
#include <QList>
#include <QStringList>

// A UiService for tests: records every box and dialog and answers from a
// script. Without a scripted answer a box answers its first button (Ok or
// Yes), an input box its default text, a file dialog "", and the common
// dialogs are cancelled.
class ScriptedUi : public UiService {
public:
    struct Box {
        QString prompt;
        int style;
        QString title;
    };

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
    void ShowHelp(const QString& helpFile, int32_t command, int32_t context) override;

    // Runs inside every message box, as the events a real one lets run.
    std::function<void()> whileBoxOpen;
    std::deque<int> boxAnswers;
    std::deque<QString> textAnswers; // input, password boxes and file dialogs
    QStringList prompts;             // the prompts of input and password boxes
    QList<Box> boxes;

    // The common dialogs: each answer is taken once; nullopt cancels.
    std::deque<std::optional<FileDialogChoice>> fileAnswers;
    std::deque<std::optional<int32_t>> colorAnswers;
    std::deque<std::optional<FontChoice>> fontAnswers;
    std::deque<std::optional<PrinterChoice>> printerAnswers;
    QList<FileDialogRequest> fileDialogs;
    struct ColorCall {
        int32_t color;
        int32_t flags;
    };
    QList<ColorCall> colorDialogs;
    QList<ColorCall> fontDialogs;
    QList<PrinterRequest> printerDialogs;
    QStringList currentPrinters; // every SetCurrentPrinter
    struct HelpCall {
        QString file;
        int32_t command;
        int32_t context;
    };
    QList<HelpCall> helpCalls;
};
