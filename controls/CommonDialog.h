#pragma once

#include <cstdint>
#include <QList>
#include <QPair>
#include <QString>

class PropertyBag;
class UiService;

// The common dialogs behind one object: open and save, colour, font,
// printer and help. A form sets the properties, calls a dialog method and
// reads the results back from the properties. Every dialog is modal to the
// active window and runs through the UI service; nothing is held open
// between calls. The properties are plain values, taken as they are set.
//
// A cancelled dialog keeps the properties, except that a file dialog
// empties FileName; with CancelError it then raises error 32755
// "Abbrechen wurde gewählt", which callers treat as no choice.
class CommonDialog {
public:
    static constexpr const char* ProgID = "Kestrune.CommonDialog";
    static constexpr long kCancelError = 32755;
    // The size the control keeps on its form, twips.
    static constexpr int32_t kSizeTwips = 495;

    explicit CommonDialog(UiService& ui) : ui_(ui) {}

    // In slot order.
    int32_t Orientation = 0; // printer: 1 portrait, 2 landscape
    QString Filter;          // "Description|pattern|..."
    QString FileName;
    QString FileTitle; // result of the file dialogs only
    int32_t Color = 0; // colour reference 0x00BBGGRR
    bool CancelError = false;
    QString DialogTitle;
    QString DefaultExt;
    QString InitDir;
    QString Tag;
    QString FontName;
    int32_t flags = 0; // the dialog's own flags, passed unchanged
    int32_t FilterIndex = 0;
    QString HelpFile;
    int32_t HelpCommand = 0;
    int16_t Copies = 0;
    int16_t FromPage = 0;
    int16_t ToPage = 0;
    int16_t Min = 0;
    int16_t Max = 0;
    QString DeviceName;
    bool FontBold = false;
    bool FontItalic = false;
    int16_t FontSize = 0; // points
    bool FontUnderLine = false;
    bool FontStrikeThru = false;
    bool PrinterDefault = false;
    int32_t HelpContext = 0;
    int16_t MaxFileSize = 260; // characters the chosen path may take

    void ShowFont();
    void ShowPrinter();
    void ShowColor();
    void ShowHelp();
    // The chosen path, "" when cancelled.
    QString ShowOpen();
    // The chosen path with DefaultExt added, "" when cancelled; FileName
    // also gets the chosen type's extension (see CompleteSaveName).
    QString ShowSave();
    // 1 ShowOpen, 2 ShowSave, 3 ShowColor, 4 ShowFont, 5 ShowPrinter,
    // 6 ShowHelp; any other value does nothing.
    void SetAction(int32_t cdlPDAction);
    CommonDialog& Object() { return *this; }
    void About();

    // The persisted properties; missing keys take their defaults.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The filter as the file dialogs take it: "" becomes every file, a
    // closing "|" is added unless there is one, then every "|" becomes NUL
    // and two NULs end the list.
    static QString PrepareFilter(const QString& filter);
    // The description and pattern of each entry, up to the first empty text.
    static QList<QPair<QString, QString>> FilterEntries(const QString& prepared);

    // What a confirmed save dialog's path becomes.
    struct SaveName {
        QString fileName;   // FileName afterwards
        QString result;     // what ShowSave answers
        QString defaultExt; // DefaultExt afterwards
    };
    // The chosen type's extension (its pattern's text from the last "."; the
    // last pattern of a list) is added to FileName unless its fourth-last
    // character is "." or the extension holds a wildcard; then a non-empty
    // DefaultExt (given a leading ".") is added to both FileName and the
    // result unless FileName ends with it.
    static SaveName CompleteSaveName(const QString& prepared, int32_t filterIndex,
                                     const QString& path, const QString& defaultExt);

private:
    // FileName, FileTitle and FilterIndex from a confirmed file dialog; on
    // Cancel FileName is emptied and the cancel error raised when asked for.
    bool RunFileDialog(bool save, const QString& prepared, const char* source);
    void Cancelled(const char* source) const;

    UiService& ui_;
};
