/*
 * Runs the file, colour, font, printer and help dialogs through the UI service, with the public
 * properties as both input and output. Each Show method passes on the current properties, and an
 * empty optional from a choosing dialog means it was cancelled, which goes to Cancelled. The two
 * file dialogs share RunFileDialog, and saving then completes the name with CompleteSaveName. One
 * table of persisted properties drives both reading and writing.
 */
#include "controls/CommonDialog.h"

#include "controls/PropertyBag.h"
#include "platform/UiService.h"
#include "platform/vb.h"
#include "platform/VbError.h"

#include <QDir>
#include <variant>

namespace {

const QString kAllFiles = QStringLiteral("Alle Dateien (*.*)|*.*");
constexpr QChar kNul = u'\0';

// Ties a key to a member and its default. The variant below lets members of four types share one
// table.
template <typename T> using Persisted = PersistedProperty<CommonDialog, T>;
using AnyPersisted =
    std::variant<Persisted<bool>, Persisted<int32_t>, Persisted<int16_t>, Persisted<QString>>;

// Read and written in this order.
const AnyPersisted kPersisted[] = {
    Persisted<bool>{"CancelError", &CommonDialog::CancelError, false},
    Persisted<int32_t>{"Color", &CommonDialog::Color, 0},
    Persisted<int16_t>{"Copies", &CommonDialog::Copies, 1},
    Persisted<QString>{"DefaultExt", &CommonDialog::DefaultExt, {}},
    Persisted<QString>{"DialogTitle", &CommonDialog::DialogTitle, {}},
    Persisted<QString>{"FileName", &CommonDialog::FileName, {}},
    Persisted<QString>{"Filter", &CommonDialog::Filter, {}},
    Persisted<int32_t>{"FilterIndex", &CommonDialog::FilterIndex, 0},
    Persisted<int32_t>{"Flags", &CommonDialog::flags, 0},
    Persisted<bool>{"FontBold", &CommonDialog::FontBold, false},
    Persisted<bool>{"FontItalic", &CommonDialog::FontItalic, false},
    Persisted<bool>{"FontStrikeThru", &CommonDialog::FontStrikeThru, false},
    Persisted<bool>{"FontUnderLine", &CommonDialog::FontUnderLine, false},
    Persisted<QString>{"FontName", &CommonDialog::FontName, {}},
    Persisted<int16_t>{"FromPage", &CommonDialog::FromPage, 1},
    Persisted<int32_t>{"HelpCommand", &CommonDialog::HelpCommand, 0},
    Persisted<int32_t>{"HelpContext", &CommonDialog::HelpContext, 0},
    Persisted<QString>{"HelpFile", &CommonDialog::HelpFile, {}},
    Persisted<QString>{"InitDir", &CommonDialog::InitDir, {}},
    Persisted<int16_t>{"Min", &CommonDialog::Min, 1},
    Persisted<int16_t>{"Max", &CommonDialog::Max, 1},
    Persisted<int32_t>{"Orientation", &CommonDialog::Orientation, 1},
    Persisted<bool>{"PrinterDefault", &CommonDialog::PrinterDefault, false},
    Persisted<int16_t>{"FontSize", &CommonDialog::FontSize, 8},
    Persisted<QString>{"Tag", &CommonDialog::Tag, {}},
    Persisted<int16_t>{"ToPage", &CommonDialog::ToPage, 1},
};

// The help command that shows the help file's contents.
constexpr int32_t HELP_CONTENTS = 3;
// Font weights from this one on count as bold.
constexpr int kBoldWeight = 500;

bool HasWildcard(const QString& text) {
    return text.contains(u'*') || text.contains(u'?');
}

} // namespace

// "Text|*.txt" becomes Text, NUL, *.txt and three NULs: one from the added "|" and two that end
// the list.
QString CommonDialog::PrepareFilter(const QString& filter) {
    QString prepared = filter.isEmpty() ? kAllFiles : filter;
    if (!prepared.endsWith(u'|'))
        prepared += u'|';
    prepared.replace(u'|', kNul);
    return prepared + kNul + kNul;
}

QList<QPair<QString, QString>> CommonDialog::FilterEntries(const QString& prepared) {
    const QStringList fields = prepared.split(kNul);
    QList<QPair<QString, QString>> entries;
    // Fields come in pairs, so the bound on i + 1 leaves out a last description that has no
    // pattern. The empty fields behind the closing NULs end the loop; an empty text in the middle
    // also drops the entries after it.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].isEmpty() || fields[i + 1].isEmpty())
            break;
        entries.append({fields[i], fields[i + 1]});
    }
    return entries;
}

CommonDialog::SaveName CommonDialog::CompleteSaveName(const QString& prepared, int32_t filterIndex,
                                                      const QString& path,
                                                      const QString& defaultExt) {
    // Both names start as the chosen path. The type's extension goes to fileName alone, so the two
    // can differ afterwards.
    SaveName name{path, path, defaultExt};
    const QStringList fields = prepared.split(kNul);
    // Entry n has its pattern in field 2n: index 1 reads fields[1], index 2 reads fields[3]. Index
    // 0 selects no type and fails the range test below. The multiplication is done in 64 bits so
    // that a large index cannot overflow.
    const qint64 field = 2 * qint64(filterIndex); // counted from 1
    if (field >= 1 && field <= fields.size()) {
        const QString pattern = fields[field - 1].trimmed();
        const qsizetype dot = pattern.lastIndexOf(u'.');
        // "*.txt" gives ".txt" and "*.jpg;*.png" gives ".png"; a pattern without a dot is taken
        // whole.
        const QString extension = dot < 0 ? pattern : pattern.mid(dot);
        // The length test protects the index into paths shorter than four characters.
        const bool hasExtension = path.size() >= 4 && path[path.size() - 4] == u'.';
        // A wildcard extension ("Alle Dateien (*.*)") names no type to add.
        if (!hasExtension && !HasWildcard(extension))
            name.fileName += extension;
    }
    if (name.defaultExt.isEmpty())
        return name;
    // The dot is added before the comparison below, so "txt" and ".txt" behave alike. With filter
    // index 0, path "/d/a" and "txt", both names become "/d/a.txt".
    if (!name.defaultExt.startsWith(u'.'))
        name.defaultExt.prepend(u'.');
    if (!name.fileName.endsWith(name.defaultExt)) {
        name.fileName += name.defaultExt;
        name.result += name.defaultExt;
    }
    return name;
}

// Returns normally unless CancelError is set, so callers must bring their properties into their
// final state before the call and still return by themselves after it.
void CommonDialog::Cancelled(const char* source) const {
    if (CancelError)
        throw VbError(kCancelError, QStringLiteral("Abbrechen wurde gewählt"),
                      QString::fromLatin1(source));
}

bool CommonDialog::RunFileDialog(bool save, const QString& prepared, const char* source) {
    FileDialogRequest request;
    request.save = save;
    request.title = DialogTitle;
    request.filters = FilterEntries(prepared);
    request.filterIndex = FilterIndex;
    // The process's current directory stands in for an empty InitDir; the property itself stays
    // empty.
    request.initialDir = InitDir.isEmpty() ? QDir::currentPath() : InitDir;
    request.fileName = FileName;
    request.flags = flags;
    const std::optional<FileDialogChoice> choice = ui_.FileDialog(request);
    // A confirmed dialog with an empty path counts as cancelled. FileName is cleared before
    // Cancelled because that call may throw.
    if (!choice || choice->path.isEmpty()) {
        FileName.clear();
        Cancelled(source);
        return false;
    }
    FileName = choice->path;
    // Without a "/" lastIndexOf answers -1, and the whole name becomes the title.
    FileTitle = FileName.mid(FileName.lastIndexOf(u'/') + 1);
    FilterIndex = choice->filterIndex;
    return true;
}

QString CommonDialog::ShowOpen() {
    if (!RunFileDialog(false, PrepareFilter(Filter), "CommonDialog::ShowOpen"))
        return {};
    return FileName;
}

QString CommonDialog::ShowSave() {
    // The same prepared text serves the dialog and the completion, so the index the user chose
    // refers to the same list in both.
    const QString prepared = PrepareFilter(Filter);
    if (!RunFileDialog(true, prepared, "CommonDialog::ShowSave"))
        return {};
    // FilterIndex and FileName already hold the user's choice here, as RunFileDialog has stored
    // them.
    const SaveName name = CompleteSaveName(prepared, FilterIndex, FileName, DefaultExt);
    FileName = name.fileName;
    // The stored extension now has its leading dot, which later calls start from.
    DefaultExt = name.defaultExt;
    return name.result;
}

void CommonDialog::ShowColor() {
    // Color is the preselection as well as the result.
    const std::optional<int32_t> chosen = ui_.ChooseColor(Color, flags);
    if (!chosen) {
        Cancelled("CommonDialog::ShowColor");
        return;
    }
    Color = *chosen;
}

void CommonDialog::ShowFont() {
    const std::optional<FontChoice> chosen = ui_.ChooseFont(Color, flags);
    if (!chosen) {
        Cancelled("ShowFont");
        return;
    }
    // FontSize holds a magnitude only, so the sign of a negative point size is dropped.
    FontSize = vb::CInt(std::abs(chosen->pointSize));
    FontName = chosen->name;
    FontItalic = chosen->italic;
    FontUnderLine = chosen->underline;
    FontStrikeThru = chosen->strikeOut;
    // The weight is reduced to a flag: 400 is not bold, 700 is.
    FontBold = chosen->weight >= kBoldWeight;
    // The font dialog shares Color with ShowColor, so a colour picked here is the next
    // preselection there.
    Color = chosen->color;
}

void CommonDialog::ShowPrinter() {
    PrinterRequest request;
    request.flags = flags;
    request.fromPage = FromPage;
    request.toPage = ToPage;
    request.minPage = Min;
    request.maxPage = Max;
    request.copies = Copies;
    const std::optional<PrinterChoice> chosen = ui_.ChoosePrinter(request);
    if (!chosen) {
        Cancelled("CommonDialog::ShowPrinter");
        return;
    }
    // Min and Max only limit the request; the choice does not change them.
    DeviceName = chosen->deviceName;
    Orientation = chosen->orientation;
    FromPage = vb::CInt(chosen->fromPage);
    ToPage = vb::CInt(chosen->toPage);
    Copies = vb::CInt(chosen->copies);
    // Without PrinterDefault the choice stays in this object's properties and the current printer
    // is not switched.
    if (PrinterDefault)
        ui_.SetCurrentPrinter(DeviceName);
}

// The program has no help file of its own, so an empty HelpFile stays empty.
void CommonDialog::ShowHelp() {
    // The replacement is stored, so HelpCommand reads 3 afterwards instead of 0.
    if (HelpCommand == 0)
        HelpCommand = HELP_CONTENTS;
    ui_.ShowHelp(HelpFile, HelpCommand, HelpContext);
}

// The paths that ShowOpen and ShowSave return are dropped here; callers read FileName. A cancel
// error passes through.
void CommonDialog::SetAction(int32_t cdlPDAction) {
    switch (cdlPDAction) {
    case 1:
        ShowOpen();
        return;
    case 2:
        ShowSave();
        return;
    case 3:
        ShowColor();
        return;
    case 4:
        ShowFont();
        return;
    case 5:
        ShowPrinter();
        return;
    case 6:
        ShowHelp();
        return;
    default:
        return;
    }
}

void CommonDialog::About() {
    ui_.MsgBox(
        QStringLiteral("CommonDialog Replacement\n\nEin Steuerelement von Quorvel Dovadarav."),
        UiService::Information, QStringLiteral("cCommonDialog"));
}

void CommonDialog::ReadProperties(const PropertyBag& bag) {
    // The table's defaults differ from the member initialisers: Copies becomes 1 and FontSize 8
    // when their keys are missing, while an object that was never read keeps 0. FileTitle,
    // DeviceName and MaxFileSize are not in the table.
    for (const AnyPersisted& p : kPersisted)
        std::visit([&](const auto& property) { property.Read(bag, *this); }, p);
}

void CommonDialog::WriteProperties(PropertyBag& bag) const {
    for (const AnyPersisted& p : kPersisted)
        std::visit([&](const auto& property) { property.Write(bag, *this); }, p);
}
