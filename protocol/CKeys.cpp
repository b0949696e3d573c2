/*
 * Keeps one key text per peer in a hash; storing, finding and deleting build the entry name
 * through SessionKeyName, so nicks that differ only in case share an entry.
 */
#include "protocol/CKeys.h"

#include "protocol/CEncoding.h"

QString CKeys::SessionKeyName(const QString& strIP, const QString& ChatNick) {
    return ("k" + strIP + "\\" + ChatNick).toLower();
}

bool CKeys::AddKey(const QString& strIP, const QString& ChatNick, const QString& strKey) {
    keys_.insert(SessionKeyName(strIP, ChatNick), strKey);
    return true;
}

bool CKeys::DeleteKey(const QString& strIP, const QString& ChatNick, bool OnlyDelete) {
    if (keys_.remove(SessionKeyName(strIP, ChatNick)) == 0)
        return false;
    // The parser passes OnlyDelete as true for a received DELETE_KEY, so one notice is not
    // answered with another.
    if (!OnlyDelete && sender_)
        sender_->SendMessageForQvlm(
            strIP, ChatNick, CEncoding::GetCommandLine("DELETE_KEY", {sender_->LocalNick()}));
    return true;
}

QString CKeys::FindKey(const QString& strIP, const QString& ChatNick) const {
    return keys_.value(SessionKeyName(strIP, ChatNick));
}

void CKeys::EraseKeys() {
    keys_.clear();
}
