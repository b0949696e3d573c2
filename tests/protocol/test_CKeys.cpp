/*
 * Checks the store of session keys, looked up by address and lower-cased nick, and the message
 * that a deletion may send. CKeys sends through a CKeysSender; the one used here records what it
 * is given, so a test can tell a silent deletion from one that informs the peer.
 */
#include "protocol/CKeys.h"

#include <gtest/gtest.h>

namespace {

class RecordingSender : public CKeysSender {
public:
    // The bar in this nick shows that DELETE_KEY escapes it.
    QString LocalNick() const override { return "Me|Myself"; }
    void SendMessageForQvlm(const QString& ip, const QString& nick,
                            const QString& commandLine) override {
        sent << QStringList{ip, nick, commandLine};
    }
    QList<QStringList> sent;
};

class KeysTest : public ::testing::Test {
protected:
    void SetUp() override { keys.SetSender(&sender); }
    // Declared before keys, which is given a pointer to it, so it is destroyed later.
    RecordingSender sender;
    CKeys keys;
};

} // namespace

TEST_F(KeysTest, NamesAreLowerCasedAddressAndNick) {
    EXPECT_EQ(CKeys::SessionKeyName("10.0.0.5", "Anna"), "k10.0.0.5\\anna");
    keys.AddKey("10.0.0.5", "anna", "first");
    keys.AddKey("10.0.0.5", "ANNA", "second");
    EXPECT_EQ(keys.FindKey("10.0.0.5", "Anna"), "second");
    EXPECT_EQ(keys.FindKey("10.0.0.6", "anna"), "");
    EXPECT_EQ(keys.FindKey("10.0.0.5", "bob"), "");
}

TEST_F(KeysTest, DeleteKeyTellsThePeerOnlyWhenAsked) {
    EXPECT_FALSE(keys.DeleteKey("10.0.0.5", "anna", false));
    EXPECT_TRUE(sender.sent.isEmpty());

    keys.AddKey("10.0.0.5", "Anna", "k1");
    // With true as last argument the key goes silently. With false DELETE_KEY is sent, but only if
    // there was a key, and with the nick as passed, ANNA, not as stored.
    EXPECT_TRUE(keys.DeleteKey("10.0.0.5", "anna", true));
    EXPECT_EQ(keys.FindKey("10.0.0.5", "anna"), "");
    EXPECT_TRUE(sender.sent.isEmpty());

    keys.AddKey("10.0.0.5", "Anna", "k2");
    EXPECT_TRUE(keys.DeleteKey("10.0.0.5", "ANNA", false));
    ASSERT_EQ(sender.sent.size(), 1);
    EXPECT_EQ(sender.sent[0], (QStringList{"10.0.0.5", "ANNA", "DELETE_KEY|Me\\|Myself"}));
    EXPECT_FALSE(keys.DeleteKey("10.0.0.5", "anna", false));
    EXPECT_EQ(sender.sent.size(), 1);
}

TEST_F(KeysTest, EraseKeysForgetsEveryKey) {
    keys.AddKey("10.0.0.5", "anna", "k1");
    keys.AddKey("10.0.0.6", "bob", "k2");
    keys.EraseKeys();
    EXPECT_EQ(keys.FindKey("10.0.0.5", "anna"), "");
    EXPECT_EQ(keys.FindKey("10.0.0.6", "bob"), "");
    EXPECT_FALSE(keys.DeleteKey("10.0.0.6", "bob", false));
}

TEST_F(KeysTest, AnEmptyKeyIsFoundAsNoKey) {
    EXPECT_TRUE(keys.AddKey("10.0.0.5", "anna", ""));
    EXPECT_EQ(keys.FindKey("10.0.0.5", "anna"), "");
    // The entry does exist: deleting it reports true, although FindKey gives the same empty text
    // as for a missing key.
    EXPECT_TRUE(keys.DeleteKey("10.0.0.5", "anna", true));
}
