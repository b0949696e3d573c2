/*
 * Answers each box or dialog at once from queues the test filled beforehand, after noting the
 * request where a list for it exists. Input boxes, password boxes and the two file name dialogs
 * draw on one shared text queue, so their answers must be queued in the order the calls will come.
 * The common dialogs each have a queue of their own.
 */
#include "tests/support/ScriptedUi.h"

namespace {

int FirstButton(int style) {
    // Only the low three bits choose the button set, so further bits in style do not change the
    // answer.
    switch (style & 7) {
    case UiService::AbortRetryIgnore:
        return UiService::Abort;
    case UiService::YesNoCancel:
    case UiService::YesNo:
        return UiService::Yes;
    case UiService::RetryCancel:
        return UiService::Retry;
    default:
        return UiService::Ok;
    }
}

// Leaves out untouched when the queue is empty, so whatever the caller put there serves as the
// fallback.
template <typename T> bool Take(std::deque<T>& queue, T& out) {
    if (queue.empty())
        return false;
    out = queue.front();
    queue.pop_front();
    return true;
}

} // namespace

int ScriptedUi::MsgBox(const QString& prompt, int style, const QString& title) {
    boxes.append({prompt, style, title});
    // The box is already recorded and its answer not yet taken, so the callback can look at boxes
    // and still queue the reply. A box opened inside the callback takes its answer first.
    if (whileBoxOpen)
        whileBoxOpen();
    int answer = 0;
    return Take(boxAnswers, answer) ? answer : FirstButton(style);
}

QString ScriptedUi::InputBox(const QString& prompt, const QString&, const QString& defaultText) {
    prompts << prompt;
    QString answer;
    return Take(textAnswers, answer) ? answer : defaultText;
}

QString ScriptedUi::PasswordBox(const QString& prompt, const QString&) {
    prompts << prompt;
    QString answer;
    Take(textAnswers, answer);
    return answer;
}

QString ScriptedUi::OpenFileName(const QString&, const QString&, const QString&) {
    QString answer;
    Take(textAnswers, answer);
    return answer;
}

QString ScriptedUi::SaveFileName(const QString&, const QString&, const QString&) {
    QString answer;
    Take(textAnswers, answer);
    return answer;
}

namespace {

template <typename T> std::optional<T> TakeOrCancel(std::deque<std::optional<T>>& queue) {
    // Starts as nullopt, which makes an empty queue and a queued nullopt both read as a cancelled
    // dialog.
    std::optional<T> answer;
    Take(queue, answer);
    return answer;
}

} // namespace

std::optional<FileDialogChoice> ScriptedUi::FileDialog(const FileDialogRequest& request) {
    fileDialogs.append(request);
    return TakeOrCancel(fileAnswers);
}

std::optional<int32_t> ScriptedUi::ChooseColor(int32_t color, int32_t flags) {
    colorDialogs.append({color, flags});
    return TakeOrCancel(colorAnswers);
}

std::optional<FontChoice> ScriptedUi::ChooseFont(int32_t color, int32_t flags) {
    fontDialogs.append({color, flags});
    return TakeOrCancel(fontAnswers);
}

std::optional<PrinterChoice> ScriptedUi::ChoosePrinter(const PrinterRequest& request) {
    printerDialogs.append(request);
    return TakeOrCancel(printerAnswers);
}

void ScriptedUi::SetCurrentPrinter(const QString& deviceName) {
    currentPrinters << deviceName;
}

void ScriptedUi::ShowHelp(const QString& helpFile, int32_t command, int32_t context) {
    helpCalls.append({helpFile, command, context});
}
