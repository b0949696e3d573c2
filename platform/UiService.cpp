#include "platform/UiService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

using Buttons = QList<QPair<QMessageBox::StandardButton, int>>;

Buttons ButtonsOf(int style) {
    using B = QMessageBox;
    switch (style & 7) {
    case UiService::OkCancel:
        return {{B::Ok, UiService::Ok}, {B::Cancel, UiService::Cancel}};
    case UiService::AbortRetryIgnore:
        return {{B::Abort, UiService::Abort},
                {B::Retry, UiService::Retry},
                {B::Ignore, UiService::Ignore}};
    case UiService::YesNoCancel:
        return {{B::Yes, UiService::Yes}, {B::No, UiService::No}, {B::Cancel, UiService::Cancel}};
    case UiService::YesNo:
        return {{B::Yes, UiService::Yes}, {B::No, UiService::No}};
    case UiService::RetryCancel:
        return {{B::Retry, UiService::Retry}, {B::Cancel, UiService::Cancel}};
    default:
        return {{B::Ok, UiService::Ok}};
    }
}

QMessageBox::Icon IconOf(int style) {
    switch (style & 0x70) {
    case UiService::Critical:
        return QMessageBox::Critical;
    case UiService::Question:
        return QMessageBox::Question;
    case UiService::Exclamation:
        return QMessageBox::Warning;
    case UiService::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

template <typename T> T QtUiService::Modal(const std::function<T()>& dialog) {
    if (!pump_)
        return dialog();
    T result{};
    pump_->Nested([&] { result = dialog(); });
    return result;
}

int QtUiService::MsgBox(const QString& prompt, int style, const QString& title) {
    QMessageBox box(IconOf(style), title, prompt);
    box.setTextFormat(Qt::PlainText);
    const Buttons buttons = ButtonsOf(style);
    for (const auto& [button, result] : buttons)
        box.addButton(button);
    if (style & SystemModal)
        box.setWindowModality(Qt::ApplicationModal);
    const auto chosen =
        static_cast<QMessageBox::StandardButton>(Modal<int>([&] { return box.exec(); }));
    for (const auto& [button, result] : buttons)
        if (button == chosen)
            return result;
    // Closing the box answers its cancel button, or its only button.
    return buttons.size() == 1 ? buttons.front().second : Cancel;
}

QString QtUiService::InputBox(const QString& prompt, const QString& title,
                              const QString& defaultText) {
    bool ok = false;
    const QString text = Modal<QString>([&] {
        return QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, defaultText, &ok);
    });
    return ok ? text : QString();
}

QString QtUiService::PasswordBox(const QString& prompt, const QString& title) {
    bool ok = false;
    const QString text = Modal<QString>([&] {
        return QInputDialog::getText(nullptr, title, prompt, QLineEdit::Password, QString(), &ok);
    });
    return ok ? text : QString();
}

QString QtUiService::QtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(u';', u' ') + ")";
    return out.join(";;");
}

QString QtUiService::OpenFileName(const QString& title, const QString& filter,
                                  const QString& initialPath) {
    return Modal<QString>([&] {
        return QFileDialog::getOpenFileName(nullptr, title, initialPath, QtFilter(filter));
    });
}

QString QtUiService::SaveFileName(const QString& title, const QString& filter,
                                  const QString& initialPath) {
    return Modal<QString>([&] {
        return QFileDialog::getSaveFileName(nullptr, title, initialPath, QtFilter(filter));
    });
}
