#include "platform/UiService.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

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

} // namespace
