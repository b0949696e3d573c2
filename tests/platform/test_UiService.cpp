#include "platform/UiService.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTranslator>

namespace {

TEST(UiService, FilterEntriesAsQtsDialogTakesThem) {
    EXPECT_EQ(
        QtUiService::QtNameFilters({{"Alle Dateien (*.*)", "*.*"},
                                    {"Visual Basic Code (*.bas, *.cls)", "*.bas;*.cls"},
                                    {"Audiodateien", " *.WAV ; *.MP3;"}}),
        (QStringList{"Alle Dateien (*.*) (*)", "Visual Basic Code (*.bas, *.cls) (*.bas *.cls)",
                     "Audiodateien (*.WAV *.MP3)"}))
        << "every file is * here: *.* would hide names without a dot";
    EXPECT_EQ(QtUiService::QtFilter("Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*"),
              "Textdatei (*.txt) (*.txt);;Alle Dateien (*.*) (*)");
}

// Qt's standard buttons and the file dialog speak German like the program's own
// texts, not English beside them ("Cancel" next to "Abbrechen").
TEST(UiService, QtsOwnTextsInGerman) {
    QCoreApplication& app = *QCoreApplication::instance();
    ASSERT_TRUE(QtUiService::UseGermanQtTexts(app)) << "Qt's German catalogue is missing";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Datei&name:");
    // The other tests of this binary see Qt's texts as they were.
    for (QTranslator* catalogue : app.findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(catalogue);
        delete catalogue;
    }
}

} // namespace
