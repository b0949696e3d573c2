// The highlighting style and its extra declarations.

#include "codeboard/CStyleProps.h"
#include "tests/support/QStringPrinter.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList Texts(const CExtStyleProps& ext) {
    QStringList texts;
    for (const QString& t : ext.NewEnum())
        texts << t;
    return texts;
}

long ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const VbError& e) {
        return e.Number;
    }
    return 0;
}

TEST(StyleProps, NewStyleIsCourierNew10BlackOnWhite) {
    const CStyleProps style;
    EXPECT_EQ(style.Font()->Name, "Courier New");
    EXPECT_EQ(style.Font()->Size, 10);
    EXPECT_FALSE(style.Font()->Bold || style.Font()->Italic || style.Font()->Underline ||
                 style.Font()->Strikethrough);
    EXPECT_EQ(style.ForeColor(), 0);
    EXPECT_EQ(style.BackColor(), 0xFFFFFF);
    EXPECT_EQ(style.Extended().Count(), 0);
}

// Font get hands out the object itself; Font set replaces it.
TEST(StyleProps, FontIsSharedByReference) {
    CStyleProps style;
    style.Font()->Bold = true;
    EXPECT_TRUE(style.Font()->Bold);
    auto other = std::make_shared<StdFont>();
    style.SetFont(other);
    other->Name = "Mono";
    EXPECT_EQ(style.Font()->Name, "Mono");
    EXPECT_FALSE(style.Font()->Bold);
}

TEST(ExtStyleProps, OrderKeysAndItemLet) {
    CExtStyleProps ext;
    EXPECT_EQ(ext.Add("color: red", "Color"), "color: red");
    ext.Add("margin: 0", "margin");
    // Keys are compared without case.
    EXPECT_EQ(ext.Item("COLOR"), "color: red");
    // A present key moves to the end with its new text; a missing one is added.
    ext.SetItem("color", "color: blue");
    ext.SetItem("padding", "padding: 1px");
    EXPECT_EQ(Texts(ext), QStringList({"margin: 0", "color: blue", "padding: 1px"}));
    ext.Remove("MARGIN");
    EXPECT_EQ(ext.Count(), 2);
}

TEST(ExtStyleProps, CollectionErrorsReachTheCaller) {
    CExtStyleProps ext;
    ext.Add("a: 1", "a");
    EXPECT_EQ(ErrorOf([&] { ext.Add("a: 2", "A"); }), 457);
    EXPECT_EQ(Texts(ext), QStringList({"a: 1"}));
    EXPECT_EQ(ErrorOf([&] { ext.Item("b"); }), 5);
    EXPECT_EQ(ErrorOf([&] { ext.Remove("b"); }), 5);
}

} // namespace
