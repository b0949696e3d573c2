/*
 * Reads, writes and deletes registry keys and values in a RegistryStore. Where a call needs a key
 * handle, it opens one and closes it before returning, so none outlives the call. RegValueSet
 * falls back on RegKeyCreate when its key cannot be opened, and RegValueGet undoes the byte
 * formats that RegValueSet writes.
 */
#include "shell/common/CRegistry.h"

#include "platform/ansi.h"

#include <QtEndian>

using namespace reg;

namespace {

constexpr uint32_t kReadRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr uint32_t kFullRights = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                 KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK;

// Goes by the type held, not by whether it converts: the text "12" is no whole number here and is
// stored as REG_SZ.
bool IsWholeNumber(const QVariant& v) {
    const int id = v.typeId();
    return id == QMetaType::Short || id == QMetaType::Int || id == QMetaType::UShort ||
           id == QMetaType::Long;
}

} // namespace

CRegistry::CRegistry(QString storePath) : store_(std::move(storePath)) {}

long CRegistry::RegKeyExist(HKEY root, const QString& key) {
    HKEY h = 0;
    const long result = store_.OpenKey(root, key, kReadRights, h);
    if (result == ERROR_SUCCESS)
        store_.CloseKey(h);
    return result;
}

long CRegistry::RegKeyCreate(HKEY root, const QString& newKey) {
    HKEY h = 0;
    uint32_t disposition = 0;
    if (store_.CreateKey(root, newKey, kFullRights, h, disposition) != ERROR_SUCCESS)
        return 0;
    store_.FlushKey(h);
    store_.CloseKey(h);
    return long(disposition);
}

long CRegistry::RegKeyDelete(HKEY root, const QString& key) {
    return store_.DeleteKey(root, key);
}

long CRegistry::RegFieldDelete(HKEY root, const QString& key, const QString& field) {
    HKEY h = 0;
    const long result = store_.OpenKey(root, key, kFullRights, h);
    if (result != ERROR_SUCCESS)
        return result;
    store_.DeleteValue(h, field);
    return store_.CloseKey(h);
}

long CRegistry::RegValueSet(HKEY root, const QString& key, const QString& field,
                            const QVariant& value) {
    HKEY h = 0;
    long result = store_.OpenKey(root, key, kFullRights, h);
    if (result != ERROR_SUCCESS) {
        // Tried after any failure to open, not just for a missing key. Its result is not needed,
        // since the second open decides.
        RegKeyCreate(root, key);
        result = store_.OpenKey(root, key, kFullRights, h);
        if (result != ERROR_SUCCESS)
            return result;
    }
    // Stays at success when neither branch below applies; the caller then gets the close result.
    long setResult = ERROR_SUCCESS;
    if (IsWholeNumber(value)) {
        QByteArray data(4, '\0');
        // The byte order is fixed whatever the machine, matching RegValueGet: 258 is stored as 02
        // 01 00 00.
        qToLittleEndian<int32_t>(int32_t(value.toInt()), data.data());
        setResult = store_.SetValue(h, field, REG_DWORD, data);
    } else if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        setResult = store_.SetValue(h, field, REG_SZ,
                                    text.isEmpty() ? QByteArray() : ansi::ToBytes(text) + '\0');
    }
    const long closeResult = store_.CloseKey(h);
    // A failed store is reported, not hidden behind a successful close.
    return setResult != ERROR_SUCCESS ? setResult : closeResult;
}

long CRegistry::RegValueGet(HKEY root, const QString& key, const QString& field, QVariant& value) {
    HKEY h = 0;
    long result = store_.OpenKey(root, key, kReadRights, h);
    if (result != ERROR_SUCCESS)
        return result;
    uint32_t type = REG_NONE;
    QByteArray data;
    result = store_.QueryValue(h, field, type, data);
    // value is set only for a REG_SZ or for a REG_DWORD of at least four bytes. Other data leaves
    // it untouched, and the result is still success.
    if (result == ERROR_SUCCESS) {
        if (type == REG_SZ) {
            // The data holds the terminating zero byte; the text is one shorter.
            QString text = ansi::FromBytes(data.left(qMax<qsizetype>(0, data.size() - 1)));
            // A zero can remain when the data ended in more than one: "AB" with two zero bytes
            // loses one above and the other here, which leaves "AB".
            const qsizetype zero = text.lastIndexOf(QChar(0));
            if (zero >= 0)
                text.truncate(zero);
            value = text;
        } else if (type == REG_DWORD && data.size() >= 4) {
            value = qFromLittleEndian<int32_t>(data.constData());
        }
    }
    const long closeResult = store_.CloseKey(h);
    // An error of the query goes before one of the close.
    return result != ERROR_SUCCESS ? result : closeResult;
}
