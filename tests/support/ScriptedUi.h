#pragma once

#include "platform/UiService.h"

#include <deque>
#include <QList>
#include <QStringList>

// A UiService for tests: records every box and answers from a script.
// Without a scripted answer a box answers its first button (Ok or Yes),
// an input box its default text, a file dialog "".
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

    std::deque<int> boxAnswers;
    std::deque<QString> textAnswers; // input, password boxes and file dialogs
    QStringList prompts;             // the prompts of input and password boxes
    QList<Box> boxes;
};
