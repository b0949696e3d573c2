/*
 * Tests CommonDialog without real dialogs. A Show call turns the dialog's properties into a
 * request, the scripted ui records it and hands out the next prepared answer, and the answer is
 * written back to the properties. With no answer left the dialog counts as cancelled, which is
 * silent or raises a VbError depending on CancelError. The filter and save name rules are static
 * functions and are tested on their own, and a last test takes the properties through a
 * PropertyBag.
 */
#include "controls/CommonDialog.h"
#include "controls/PropertyBag.h"
#include "platform/VbError.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>
#include <QDir>

#include <functional>

namespace {

// Built from a QChar, since a QString made from a C string stops at the first NUL and would be
// empty.
const QString kNul(QChar(u'\0'));
const QString kCodeOpenFilter = "Visual Basic Code (*.bas, *.cls, *.frm)|*.bas;*.cls;*.frm|"
                                "Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
const QString kCodeSaveFilter =
    "Visual Basic Code (*.bas)|*.bas|Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*";
const QString kHtmlFilter = "Hypertext-Dokument (*.htm)|*.htm";

// Joins n fields with n - 1 NULs, so trailing empty fields stand for closing NULs: "A", "*.a", "",
// "", "" gives A, NUL, *.a and three NULs.
QString Nul(QStringList fields) {
    return fields.join(kNul);
}

TEST(CommonDialogFilter, BecomesTheListOfTheFileDialogs) {
    struct Case {
        QString filter;
        QString prepared;
    };
    const Case cases[] = {
        {"Textdatei (*.txt)|*.txt", Nul({"Textdatei (*.txt)", "*.txt", "", "", ""})},
        {"", Nul({"Alle Dateien (*.*)", "*.*", "", "", ""})},
        {"A|*.a|", Nul({"A", "*.a", "", "", ""})}, // no second closing "|"
        {"A|*.a|B|*.b", Nul({"A", "*.a", "B", "*.b", "", "", ""})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonDialog::PrepareFilter(c.filter), c.prepared) << c.filter.toStdString();

    const auto entries = CommonDialog::FilterEntries(CommonDialog::PrepareFilter(kCodeOpenFilter));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].first, "Visual Basic Code (*.bas, *.cls, *.frm)");
    EXPECT_EQ(entries[0].second, "*.bas;*.cls;*.frm");
    EXPECT_EQ(entries[2].second, "*.*");
    // The empty pattern after "A" leaves two NULs in a row, and no entry comes out, not even the
    // one for B.
    EXPECT_TRUE(CommonDialog::FilterEntries(CommonDialog::PrepareFilter("A||B|*.b")).isEmpty());
}

TEST(CommonDialogFilter, SaveNameCompletion) {
    // fileName is the completed name, result is what the caller gets back. The extension of the
    // chosen type goes to fileName alone, a default extension to both.
    struct Case {
        const char* name;
        QString filter;
        int32_t index;
        QString path;
        QString defaultExt;
        QString fileName;
        QString result;
        QString defaultExtAfter;
    };
    // The index counts from 1, so 0 and 2 find no type in a filter with one. A type adds its last
    // pattern without the "*", as *.bas;*.cls;*.frm adds .frm. The default extension gets a dot if
    // it has none and is added when fileName does not end in it. With "/h/v", type .htm and
    // default "txt", fileName becomes /h/v.htm and then /h/v.htm.txt, while result goes from /h/v
    // to /h/v.txt. With default ".htm" fileName already ends in it, so result stays /h/v too.
    const Case cases[] = {
        {"type added", kHtmlFilter, 1, "/h/verlauf", "", "/h/verlauf.htm", "/h/verlauf", ""},
        {"has the extension", kHtmlFilter, 1, "/h/bericht.htm", "", "/h/bericht.htm",
         "/h/bericht.htm", ""},
        // Only a "." fourth from the end counts as an extension.
        {"longer extension", kHtmlFilter, 1, "/h/bericht.html", "", "/h/bericht.html.htm",
         "/h/bericht.html", ""},
        {"other extension of three", kHtmlFilter, 1, "/h/bericht.txt", "", "/h/bericht.txt",
         "/h/bericht.txt", ""},
        {"last pattern of a list", kCodeOpenFilter, 1, "/c/modul", "", "/c/modul.frm", "/c/modul",
         ""},
        {"second type", kCodeSaveFilter, 2, "/c/notiz", "", "/c/notiz.txt", "/c/notiz", ""},
        {"every file: no wildcard added", kCodeSaveFilter, 3, "/c/notiz", "", "/c/notiz",
         "/c/notiz", ""},
        {"pattern without a dot", "Alle|*", 1, "/c/notiz", "", "/c/notiz", "/c/notiz", ""},
        {"spaces around the pattern", "Seite| *.htm ", 1, "/s/a", "", "/s/a.htm", "/s/a", ""},
        {"no such type", kHtmlFilter, 2, "/h/v", "", "/h/v", "/h/v", ""},
        {"type 0", kHtmlFilter, 0, "/h/v", "", "/h/v", "/h/v", ""},
        {"name shorter than an extension", kHtmlFilter, 1, "v", "", "v.htm", "v", ""},
        {"default extension to both", "Alle Dateien (*.*)|*.*", 1, "/d/a", "txt", "/d/a.txt",
         "/d/a.txt", ".txt"},
        {"default extension present", "Alle Dateien (*.*)|*.*", 1, "/d/a.txt", ".txt", "/d/a.txt",
         "/d/a.txt", ".txt"},
        {"type then default extension", kHtmlFilter, 1, "/h/v", ".htm", "/h/v.htm", "/h/v", ".htm"},
        {"default after another type", kHtmlFilter, 1, "/h/v", "txt", "/h/v.htm.txt", "/h/v.txt",
         ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name = CommonDialog::CompleteSaveName(CommonDialog::PrepareFilter(c.filter),
                                                         c.index, c.path, c.defaultExt);
        EXPECT_EQ(name.fileName, c.fileName);
        EXPECT_EQ(name.result, c.result);
        EXPECT_EQ(name.defaultExt, c.defaultExtAfter);
    }
}

class Dialog : public ::testing::Test {
protected:
    // Declared before the dialog, which is built from it, so it exists first and goes last.
    ScriptedUi ui;
    CommonDialog dialog{ui};
};

TEST_F(Dialog, OpenAsksWithTheFormsSettingsAndReadsTheChoice) {
    dialog.CancelError = true;
    dialog.DialogTitle = "Quelltext laden";
    dialog.Filter = kCodeOpenFilter;
    dialog.FilterIndex = 2;
    dialog.flags = FileDialogRequest::FileMustExist;
    // Answers are queued before the call. The 1 is the type picked in the dialog and replaces the
    // FilterIndex of 2.
    ui.fileAnswers.push_back(FileDialogChoice{"/home/a/code/modul.bas", 1});
    EXPECT_EQ(dialog.ShowOpen(), "/home/a/code/modul.bas");
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    const FileDialogRequest& asked = ui.fileDialogs[0];
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(asked.title, "Quelltext laden");
    EXPECT_EQ(asked.filters.size(), 3);
    EXPECT_EQ(asked.filterIndex, 2);
    EXPECT_EQ(asked.initialDir, QDir::currentPath()) << "no InitDir: the current folder";
    EXPECT_EQ(asked.flags, FileDialogRequest::FileMustExist);
    EXPECT_EQ(dialog.FileName, "/home/a/code/modul.bas");
    EXPECT_EQ(dialog.FileTitle, "modul.bas");
    EXPECT_EQ(dialog.FilterIndex, 1);
    EXPECT_EQ(dialog.Filter, kCodeOpenFilter) << "the property is not rewritten";

    dialog.Filter.clear();
    dialog.InitDir = "/srv";
    dialog.FileName = "angebot.pdf";
    // An explicit cancel. The suggested FileName is sent along but cleared afterwards, while
    // FilterIndex keeps the 1 from the first dialog.
    ui.fileAnswers.push_back(std::nullopt);
    dialog.CancelError = false;
    EXPECT_EQ(dialog.ShowOpen(), "");
    const FileDialogRequest& again = ui.fileDialogs[1];
    ASSERT_EQ(again.filters.size(), 1);
    EXPECT_EQ(again.filters[0].first, "Alle Dateien (*.*)");
    EXPECT_EQ(again.initialDir, "/srv");
    EXPECT_EQ(again.fileName, "angebot.pdf");
    EXPECT_EQ(dialog.FileName, "") << "cancelled: no file";
    EXPECT_EQ(dialog.FilterIndex, 1) << "cancelled: the rest stays";
}

// The completion rules seen through ShowSave: the ".htm" of the type reaches FileName only, so the
// return value is the path as it was answered.
TEST_F(Dialog, SaveCompletesFileNameButNotTheResult) {
    dialog.CancelError = true;
    dialog.Filter = kHtmlFilter;
    dialog.DialogTitle = "Chatverlauf speichern";
    ui.fileAnswers.push_back(FileDialogChoice{"/home/a/verlauf", 1});
    EXPECT_EQ(dialog.ShowSave(), "/home/a/verlauf");
    EXPECT_TRUE(ui.fileDialogs[0].save);
    EXPECT_EQ(dialog.FileName, "/home/a/verlauf.htm");

    dialog.Filter = "Alle Dateien (*.*)|*.*";
    // The all-files type adds nothing, so the ".txt" on both names comes from the default
    // extension, whose property keeps the added dot.
    dialog.DefaultExt = "txt";
    ui.fileAnswers.push_back(FileDialogChoice{"/home/a/notiz", 1});
    EXPECT_EQ(dialog.ShowSave(), "/home/a/notiz.txt");
    EXPECT_EQ(dialog.FileName, "/home/a/notiz.txt");
    EXPECT_EQ(dialog.DefaultExt, ".txt");

    dialog.CancelError = false;
    EXPECT_EQ(dialog.ShowSave(), "") << "no scripted answer: cancelled";
    EXPECT_EQ(dialog.FileName, "");
}

TEST_F(Dialog, CancelRaisesOnlyWhenAskedFor) {
    using Show = std::function<void(CommonDialog&)>;
    struct Case {
        Show show;
        const char* source;
    };
    // Source names the method that raised the error; for ShowFont it is without the class name.
    const Case cases[] = {
        {[](CommonDialog& d) { d.ShowOpen(); }, "CommonDialog::ShowOpen"},
        {[](CommonDialog& d) { d.ShowSave(); }, "CommonDialog::ShowSave"},
        {[](CommonDialog& d) { d.ShowColor(); }, "CommonDialog::ShowColor"},
        {[](CommonDialog& d) { d.ShowPrinter(); }, "CommonDialog::ShowPrinter"},
        {[](CommonDialog& d) { d.ShowFont(); }, "ShowFont"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // A new ui and dialog for each row hide the fixture's, so no answer is queued and each
        // call is a cancel.
        ScriptedUi ui;
        CommonDialog dialog(ui);
        dialog.Color = 0x123456;
        EXPECT_NO_THROW(c.show(dialog));
        dialog.CancelError = true;
        try {
            c.show(dialog);
            ADD_FAILURE() << "no error";
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number, 32755);
            EXPECT_EQ(e.Description, "Abbrechen wurde gewählt");
            EXPECT_EQ(e.Source, c.source);
        }
        EXPECT_EQ(dialog.Color, 0x123456);
    }
    // Confirmed dialogs never raise.
    dialog.CancelError = true;
    ui.fileAnswers.push_back(FileDialogChoice{"/x/y", 1});
    ui.colorAnswers.push_back(0xFF);
    EXPECT_NO_THROW(dialog.ShowOpen());
    EXPECT_NO_THROW(dialog.ShowColor());
}

TEST_F(Dialog, ColourFontAndPrinterResults) {
    dialog.Color = 0x00FF00;
    dialog.flags = 1;
    ui.colorAnswers.push_back(0x0000FF);
    dialog.ShowColor();
    ASSERT_EQ(ui.colorDialogs.size(), 1);
    EXPECT_EQ(ui.colorDialogs[0].color, 0x00FF00);
    EXPECT_EQ(ui.colorDialogs[0].flags, 1);
    EXPECT_EQ(dialog.Color, 0x0000FF);

    ui.fontAnswers.push_back(FontChoice{"DejaVu Sans", 10.5, 500, true, false, true, 0x808080});
    dialog.ShowFont();
    EXPECT_EQ(dialog.FontName, "DejaVu Sans");
    EXPECT_EQ(dialog.FontSize, 10) << "rounded half to even";
    EXPECT_TRUE(dialog.FontBold) << "weight 500 counts as bold";
    EXPECT_TRUE(dialog.FontItalic);
    EXPECT_FALSE(dialog.FontUnderLine);
    EXPECT_TRUE(dialog.FontStrikeThru);
    EXPECT_EQ(dialog.Color, 0x808080);
    // Weight 400 is not bold, so the limit lies above 400 and at most at 500. Flags set by the
    // first choice must also be cleared again.
    ui.fontAnswers.push_back(FontChoice{"Sans", 12, 400, false, true, false, 0});
    dialog.ShowFont();
    EXPECT_FALSE(dialog.FontBold);
    EXPECT_TRUE(dialog.FontUnderLine);

    // A dialog that has read nothing has 0 copies, so the stored defaults are read first and the
    // request starts from 1.
    dialog.ReadProperties(PropertyBag{}); // Copies, pages and range 1
    dialog.ToPage = 4;
    dialog.Max = 9;
    // Printer, orientation, first page, last page and copies. Pages 2 to 3 replace the 1 to 4 that
    // were asked for.
    ui.printerAnswers.push_back(PrinterChoice{"Buero", 2, 2, 3, 5});
    dialog.ShowPrinter();
    ASSERT_EQ(ui.printerDialogs.size(), 1);
    EXPECT_EQ(ui.printerDialogs[0].fromPage, 1);
    EXPECT_EQ(ui.printerDialogs[0].toPage, 4);
    EXPECT_EQ(ui.printerDialogs[0].minPage, 1);
    EXPECT_EQ(ui.printerDialogs[0].maxPage, 9);
    EXPECT_EQ(ui.printerDialogs[0].copies, 1);
    EXPECT_EQ(dialog.DeviceName, "Buero");
    EXPECT_EQ(dialog.Orientation, 2);
    EXPECT_EQ(dialog.FromPage, 2);
    EXPECT_EQ(dialog.ToPage, 3);
    EXPECT_EQ(dialog.Copies, 5);
    // The chosen printer becomes the current one only when PrinterDefault is set, as for the
    // second choice.
    EXPECT_TRUE(ui.currentPrinters.isEmpty());
    dialog.PrinterDefault = true;
    ui.printerAnswers.push_back(PrinterChoice{"Keller", 1, 1, 1, 1});
    dialog.ShowPrinter();
    EXPECT_EQ(ui.currentPrinters, QStringList{"Keller"});
}

TEST_F(Dialog, HelpActionAndAbout) {
    // With HelpCommand untouched the call uses 3 and leaves it in the property.
    dialog.ShowHelp();
    EXPECT_EQ(dialog.HelpCommand, 3);
    ASSERT_EQ(ui.helpCalls.size(), 1);
    EXPECT_EQ(ui.helpCalls[0].command, 3);
    dialog.HelpCommand = 1;
    dialog.HelpFile = "/usr/share/doc/x.html";
    dialog.HelpContext = 12;
    dialog.ShowHelp();
    EXPECT_EQ(ui.helpCalls[1].file, "/usr/share/doc/x.html");
    EXPECT_EQ(ui.helpCalls[1].command, 1);
    EXPECT_EQ(ui.helpCalls[1].context, 12);

    // Neither 7 nor 0 opens a file or colour dialog; 2 saves a file and 3 picks a colour. No
    // answers are queued, but CancelError is off, so the cancels stay silent.
    dialog.SetAction(7);
    dialog.SetAction(0);
    EXPECT_TRUE(ui.fileDialogs.isEmpty());
    EXPECT_TRUE(ui.colorDialogs.isEmpty());
    dialog.SetAction(2);
    ASSERT_EQ(ui.fileDialogs.size(), 1);
    EXPECT_TRUE(ui.fileDialogs[0].save);
    dialog.SetAction(3);
    EXPECT_EQ(ui.colorDialogs.size(), 1);
    EXPECT_EQ(&dialog.Object(), &dialog);

    dialog.About();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].title, "cCommonDialog");
    EXPECT_TRUE(ui.boxes[0].prompt.startsWith("CommonDialog Replacement\n\n"));
    EXPECT_EQ(ui.boxes[0].style, UiService::Information);
}

TEST_F(Dialog, PersistedPropertiesWithTheirDefaults) {
    EXPECT_EQ(dialog.MaxFileSize, 260);
    EXPECT_EQ(dialog.Copies, 0) << "until the stored values are read";
    dialog.ReadProperties(PropertyBag{});
    EXPECT_EQ(dialog.Copies, 1);
    EXPECT_EQ(dialog.FromPage, 1);
    EXPECT_EQ(dialog.ToPage, 1);
    EXPECT_EQ(dialog.Min, 1);
    EXPECT_EQ(dialog.Max, 1);
    EXPECT_EQ(dialog.Orientation, 1);
    EXPECT_EQ(dialog.FontSize, 8);
    EXPECT_FALSE(dialog.CancelError);
    PropertyBag atDefaults;
    dialog.WriteProperties(atDefaults);
    EXPECT_TRUE(atDefaults.Keys().isEmpty()) << "no value at its default is stored";

    // Of these changes FileTitle, DeviceName and MaxFileSize are not persisted, so their keys are
    // missing below.
    dialog.CancelError = true;
    dialog.Filter = "Alle Dateien (*.*)|*.*";
    dialog.flags = 4096;
    dialog.FontSize = 10;
    dialog.Tag = "x";
    dialog.FileTitle = "not stored";
    dialog.DeviceName = "not stored";
    dialog.MaxFileSize = 1000;
    PropertyBag bag;
    dialog.WriteProperties(bag);
    EXPECT_EQ(bag.Keys(), (QStringList{"CancelError", "Filter", "Flags", "FontSize", "Tag"}));

    ScriptedUi otherUi;
    // A second dialog shows that the bag alone carries the values; Copies has no key in it and
    // falls back to 1.
    CommonDialog loaded(otherUi);
    loaded.ReadProperties(bag);
    EXPECT_TRUE(loaded.CancelError);
    EXPECT_EQ(loaded.Filter, "Alle Dateien (*.*)|*.*");
    EXPECT_EQ(loaded.flags, 4096);
    EXPECT_EQ(loaded.FontSize, 10);
    EXPECT_EQ(loaded.Copies, 1);
    EXPECT_EQ(loaded.FileTitle, "");
    EXPECT_EQ(loaded.MaxFileSize, 260);
    // The key is written as "Flags" but found as "flags".
    loaded.ReadProperties(PropertyBag{{"flags", 2}});
    EXPECT_EQ(loaded.flags, 2) << "keys without regard to case";
}

} // namespace
