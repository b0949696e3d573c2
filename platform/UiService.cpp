/*
 * Shows Qt's dialogs for message boxes, text input and file, colour, font and printer choices,
 * turning the program's numeric codes into Qt values and the answers back. The dialogs run through
 * Modal, which hands the wait to the pump when there is one. The lambdas given to it capture the
 * caller's locals by reference, so the pump has to run them before it returns. A cancelled input
 * or file-name box yields an empty string, a cancelled common dialog nullopt.
 */
#include "platform/UiService.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTranslator>
#include <QUrl>

namespace {

using Buttons = QList<QPair<QMessageBox::StandardButton, int>>;

// The low three bits of style are one number, not separate flags: style 36 (32 + 4) gives 36 & 7 =
// 4, the Yes and No buttons. The unused values 6 and 7 fall back to a lone OK.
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

// Bits 4 to 6 are compared as a whole, since Exclamation (48) has the bits of both Critical (16)
// and Question (32). Style 36 gives 36 & 0x70 = 32, the question icon.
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

// Nested takes a callable without a result, so the answer travels through a captured local. That
// local starts value-initialised: 0 for an int, a null string for a QString.
template <typename T> T QtUiService::Modal(const std::function<T()>& dialog) {
    if (!pump_)
        return dialog();
    T result{};
    pump_->Nested([&] { result = dialog(); });
    return result;
}

int QtUiService::MsgBox(const QString& prompt, int style, const QString& title) {
    QMessageBox box(IconOf(style), title, prompt);
    // Without this Qt guesses the format, and a prompt that looks like markup would be rendered
    // instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    const Buttons buttons = ButtonsOf(style);
    for (const auto& [button, result] : buttons)
        box.addButton(button);
    if (style & SystemModal)
        box.setWindowModality(Qt::ApplicationModal);
    // exec answers the Qt button value, which the loop below maps back to the program's own result
    // number.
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
    // Tells Cancel apart from an accepted text; Qt sets it while the dialog runs, so it is read
    // after Modal returns.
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

bool QtUiService::UseGermanQtTexts(QCoreApplication& app) {
    // The application is the parent and so keeps the translator alive while it is installed; one
    // that fails to load is deleted at once.
    auto* catalogue = new QTranslator(&app);
    if (!catalogue->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete catalogue;
        return false;
    }
    return app.installTranslator(catalogue);
}

QString QtUiService::QtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QList<QPair<QString, QString>> filters;
    // Takes description and pattern in pairs: "Text|*.txt|All" has three parts, so i = 0 makes one
    // entry and the trailing "All" without a pattern is dropped. An empty filter makes no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append({parts[i], parts[i + 1]});
    return QtNameFilters(filters).join(";;");
}

QStringList QtUiService::QtNameFilters(const QList<QPair<QString, QString>>& filters) {
    QStringList out;
    for (const auto& [description, patterns] : filters) {
        QStringList list;
        for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            // Qt matches "*.*" literally, which would hide files without a dot in their name.
            // Blanks around a pattern are cut, so "*.bas; *.cls" becomes "*.bas *.cls".
            list << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
        }
        out << description + " (" + list.join(u' ') + ")";
    }
    return out;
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

namespace {

// Red sits in the lowest byte, the reverse of Qt's own RGB order: red 255, green 128, blue 0 gives
// 255 + 128 * 256 = 33023 (0x0080FF). Alpha is lost.
int32_t ColorRef(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// The inverse of ColorRef; the bits above the lowest 24 are masked away.
QColor FromColorRef(int32_t ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

} // namespace

std::optional<FileDialogChoice> QtUiService::FileDialog(const FileDialogRequest& request) {
    using R = FileDialogRequest;
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialDir);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save may name a new file, so it accepts any name. When opening, multiple selection is
    // tested first and wins over FileMustExist, as Qt holds a single mode.
    if (request.save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (request.flags & R::AllowMultiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((request.flags & R::FileMustExist) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    // The flag asks for the prompt while Qt's option suppresses it, hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & R::OverwritePrompt));
    // The descriptions name their patterns already.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtNameFilters(request.filters);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (Modal<int>([&] { return dialog.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    FileDialogChoice choice;
    choice.path = chosen.size() > 1 ? QFileInfo(chosen.front()).absolutePath() : chosen.front();
    // Back to the 1-based index: the second filter is found at 1 and gives 2. A filter that is not
    // found gives -1, which is raised to 0 and answers 1.
    choice.filterIndex =
        int32_t(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())) + 1);
    return choice;
}

std::optional<int32_t> QtUiService::ChooseColor(int32_t color, int32_t /*flags*/) {
    // Qt keeps custom colours for the whole application, so colours from an earlier dialog would
    // show up again without this reset.
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    QColorDialog dialog(FromColorRef(color), QApplication::activeWindow());
    if (Modal<int>([&] { return dialog.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    return ColorRef(dialog.selectedColor());
}

// Qt's font dialog offers no colour choice, so color passes straight through to the answer.
std::optional<FontChoice> QtUiService::ChooseFont(int32_t color, int32_t /*flags*/) {
    QFontDialog dialog(QFont(), QApplication::activeWindow());
    if (Modal<int>([&] { return dialog.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    const QFont font = dialog.selectedFont();
    return FontChoice{font.family(), font.pointSizeF(), int(font.weight()),
                      font.italic(), font.underline(),  font.strikeOut(),
                      color};
}

// The dialog works on this printer object, which carries the proposed values in and the accepted
// ones out. It is declared first so that it outlives the dialog pointing at it.
std::optional<PrinterChoice> QtUiService::ChoosePrinter(const PrinterRequest& request) {
    QPrinter printer;
    printer.setCopyCount(request.copies);
    printer.setFromTo(request.fromPage, request.toPage);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setMinMax(request.minPage, request.maxPage);
    if (Modal<int>([&] { return dialog.exec(); }) != QDialog::Accepted)
        return std::nullopt;
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    return PrinterChoice{printer.printerName(), landscape ? 2 : 1, printer.fromPage(),
                         printer.toPage(), printer.copyCount()};
}

void QtUiService::SetCurrentPrinter(const QString& deviceName) {
    if (!QPrinterInfo::printerInfo(deviceName).isNull())
        currentPrinter_ = deviceName;
}

// Hands the file to the desktop's own viewer, which takes neither command nor context; a file that
// does not exist is silently passed over.
void QtUiService::ShowHelp(const QString& helpFile, int32_t, int32_t) {
    if (QFileInfo(helpFile).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile));
}
