/*
 * Covers two containers: a collection that finds items by 1-based position or by a key compared
 * without case, and a registry of loaded windows grouped by owner, whose names do depend on case.
 * Failures of the collection are checked by the number in VbError.
 */
#include "platform/FormRegistry.h"
#include "platform/KeyedCollection.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace {

TEST(KeyedCollection, OrderKeysWithoutCaseAndErrors) {
    KeyedCollection<int> c;
    c.Add(1, "Alice");
    c.Add(2);
    c.Add(3, "bob");
    // The third argument is the position to insert before: 0 goes ahead of 1, and the others move
    // up by one.
    c.Add(0, "first", 1);
    EXPECT_EQ(c.Count(), 4);
    EXPECT_EQ(c.Items(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(c.Item("ALICE"), 1);
    EXPECT_EQ(c.Item("Bob"), 3);
    EXPECT_EQ(c.Item(3), 2);
    EXPECT_EQ(c.KeyAt(2), "Alice");
    EXPECT_TRUE(c.Contains("FIRST"));
    try {
        c.Add(9, "alice");
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, 457);
    }
    try {
        c.Item("nobody");
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number, 5);
    }
    for (int bad : {0, 5}) {
        try {
            c.Item(bad);
            FAIL();
        } catch (const VbError& e) {
            EXPECT_EQ(e.Number, 9);
        }
    }
    c.Remove("alice");
    // With Alice gone the list is 0, 2, 3, so position 1 is the 0.
    c.Remove(1);
    EXPECT_EQ(c.Items(), (std::vector<int>{2, 3}));
    EXPECT_EQ(c.Item("bob"), 3);
    EXPECT_FALSE(c.Contains("alice"));
    c.Add(4, "Alice"); // the key is free again
    EXPECT_EQ(c.Item(3), 4);
}

TEST(FormRegistry, LoadOrderOwnerAndExactNames) {
    // Only the addresses count, as owner identities; the values are not read.
    int a, b;
    auto* one = new QWidget;
    auto* two = new QWidget;
    auto* three = new QWidget;
    FormRegistry& r = FormRegistry::Instance();
    r.Add(one, "dlgMain", &a);
    r.Add(two, "dlgChat", &a);
    r.Add(three, "dlgMain", &b);
    EXPECT_EQ(r.Forms(&a), (QList<QPointer<QWidget>>{one, two}));
    EXPECT_TRUE(r.IsLoaded("dlgChat", &a));
    EXPECT_FALSE(r.IsLoaded("dlgchat", &a));
    EXPECT_FALSE(r.IsLoaded("dlgChat", &b));
    // Deleting a widget without Remove must be enough to end its entry.
    delete two;
    EXPECT_FALSE(r.IsLoaded("dlgChat", &a));
    r.Remove(one);
    EXPECT_TRUE(r.Forms(&a).isEmpty());
    EXPECT_TRUE(r.IsLoaded("dlgMain", &b));
    delete one;
    delete three;
    EXPECT_TRUE(r.Forms(&b).isEmpty());
}

} // namespace
