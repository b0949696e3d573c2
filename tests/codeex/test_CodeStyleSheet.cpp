#include "codeboard/CodeboardResources.h"
#include "codeboard/modStyleSheet.h"
#include "tests/codeex/CodeExchangeFixture.h"

#include <gtest/gtest.h>
#include <QFile>

namespace {

struct SheetCase {
    const char* name;
    std::optional<QByteArray> before; // nullopt: no file
    QByteArray after;
    const char* keywordColor;
};

} // namespace

// "code.style" at load: a missing or empty file receives the default sheet's
// bytes; a file with content is used as it stands and never rewritten.
TEST(CodeStyleSheet, MissingOrEmptyIsSeededOtherwiseUsedUnchanged) {
    const QByteArray seed = CodeboardResources::StyleSheet();
    const QByteArray own = "keywords { color: Red; }";
    const QByteArray none = "/* nichts, das gilt */";
    const std::vector<SheetCase> cases = {
        {"missing", std::nullopt, seed, "DarkBlue"},
        {"empty", QByteArray(), seed, "DarkBlue"},
        {"own rule", own, own, "Red"},
        {"no rule applies", none, none, "Black"},
    };
    for (const SheetCase& c : cases) {
        ExchangeServices s;
        const QString path = s.folder.path() + "/code.style";
        if (c.before) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.before);
        }
        CodeExchange ex(s.Context(), s.view);
        ex.Load();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(f.readAll(), c.after) << c.name;
        EXPECT_EQ(ex.Highlighter.OutputDevice(), CFormatVB::DeviceRtf);
        EXPECT_EQ(ex.Highlighter.Style_Keywords()->ForeColor(),
                  modStyleSheet::ParseColor(c.keywordColor))
            << c.name;
        EXPECT_TRUE(ex.Highlighter.Parse("Dim x").startsWith("{\\rtf")) << c.name;
    }
}

// A folder where the sheet cannot be made leaves the default sheet in use.
TEST(CodeStyleSheet, UnwritableFolderKeepsTheDefaults) {
    ExchangeServices s;
    CodeExchangeContext context = s.Context();
    context.UserFolder = s.folder.path() + "/no/such/";
    CodeExchange ex(context, s.view);
    ex.Load();
    EXPECT_EQ(ex.Highlighter.Style_Keywords()->ForeColor(), modStyleSheet::ParseColor("DarkBlue"));
    EXPECT_TRUE(s.ui.boxes.isEmpty());
}
