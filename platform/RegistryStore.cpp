/*
 * Maps registry-style calls onto sections and values of one INI file. OpenKey and CreateKey turn a
 * root and sub-key into a full path and store it with the access rights under a new handle; the
 * value calls look that handle up, check the right and load the file before they work on it. Only
 * the handle table lives in memory, so a key can vanish while a handle to it is still open.
 * Changes are saved before a call reports success.
 */
#include "platform/RegistryStore.h"

#include "platform/Ini.h"
#include "platform/UserPaths.h"

#include <QDir>
#include <QFileInfo>

using namespace reg;

namespace {

// The value line: the type number, ":" and the data with every byte that is
// not printable ASCII (and "%") percent-encoded, so any data fits one line.
QString EncodeValue(uint32_t type, const QByteArray& data) {
    // A space is encoded too: type 1 with the data "a b" becomes "1:a%20b".
    return QString::number(type) + u':' +
           QString::fromLatin1(data.toPercentEncoding("!\"#$&'()*+,-./:;<=>?@[\\]^_`{|}~"));
}

bool DecodeValue(const QString& text, uint32_t& type, QByteArray& data) {
    // Colons in the data are stored as they are, so only the first one separates the type from the
    // data.
    const qsizetype colon = text.indexOf(u':');
    bool ok = false;
    type = text.left(colon).toUInt(&ok);
    if (colon < 0 || !ok)
        return false;
    data = QByteArray::fromPercentEncoding(text.mid(colon + 1).toLatin1());
    return true;
}

// The default value of a key has no name; the file calls it "@".
QString ValueName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("@") : name;
}

// The added backslash keeps "Root\Abc" from passing as a child of "Root\Ab".
bool IsParentOf(const QString& parent, const QString& child) {
    return child.startsWith(parent + u'\\', Qt::CaseInsensitive);
}

bool EnsureFolder(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    // Only a folder made here is limited to its owner; one that existed keeps its permissions.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace

RegistryStore::RegistryStore(QString path) : path_(std::move(path)) {}

QString RegistryStore::DefaultPath() {
    return UserPaths::RegistryFolder() + "registry.ini";
}

QString RegistryStore::KeyPath(HKEY root, const QString& subKey) const {
    QString base;
    switch (root) {
    case HKEY_CLASSES_ROOT:
        base = "HKEY_CLASSES_ROOT";
        break;
    case HKEY_CURRENT_USER:
        base = "HKEY_CURRENT_USER";
        break;
    case HKEY_LOCAL_MACHINE:
        base = "HKEY_LOCAL_MACHINE";
        break;
    case HKEY_USERS:
        base = "HKEY_USERS";
        break;
    default:
        // Any other number must be an open handle, which makes subKey relative to that key.
        if (const Handle* h = Find(root))
            base = h->path;
    }
    if (base.isEmpty())
        return {};
    // Empty parts are skipped, so "A\\B\" and "A\B" name the same key, and an empty subKey names
    // the base itself.
    for (const QString& part : subKey.split(u'\\', Qt::SkipEmptyParts))
        base += u'\\' + part;
    return base;
}

const RegistryStore::Handle* RegistryStore::Find(HKEY key) const {
    const auto it = handles_.find(key);
    return it == handles_.end() ? nullptr : &it->second;
}

// h points into handles_ and is valid only until that handle is closed. Predefined roots aren't in
// the table: to work on a root's own values, open it first with an empty subKey.
long RegistryStore::LoadFor(HKEY key, uint32_t right, const Handle*& h, IniDocument& doc) const {
    h = Find(key);
    if (!h)
        return ERROR_INVALID_HANDLE;
    if (!(h->access & right))
        return ERROR_ACCESS_DENIED;
    return doc.Load(path_) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

HKEY RegistryStore::NewHandle(const QString& path, uint32_t access) {
    const HKEY h = next_++;
    handles_[h] = {path, access};
    return h;
}

long RegistryStore::OpenKey(HKEY root, const QString& subKey, uint32_t access, HKEY& result) {
    result = 0;
    const QString path = KeyPath(root, subKey);
    if (path.isEmpty())
        return ERROR_INVALID_HANDLE;
    IniDocument doc;
    if (!doc.Load(path_))
        return ERROR_REGISTRY_IO_FAILED;
    // A predefined root always exists.
    if (path.contains(u'\\') && !doc.HasSection(path))
        return ERROR_FILE_NOT_FOUND;
    // The access asked for is only recorded here; LoadFor checks it when a value is read or
    // changed.
    result = NewHandle(path, access);
    return ERROR_SUCCESS;
}

long RegistryStore::CreateKey(HKEY root, const QString& subKey, uint32_t access, HKEY& result,
                              uint32_t& disposition) {
    result = 0;
    disposition = 0;
    const QString path = KeyPath(root, subKey);
    if (path.isEmpty())
        return ERROR_INVALID_HANDLE;
    if (!IniDocument::ValidSection(path))
        return ERROR_INVALID_PARAMETER;
    IniDocument doc;
    if (!doc.Load(path_))
        return ERROR_REGISTRY_IO_FAILED;
    disposition = doc.HasSection(path) ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    if (disposition == REG_CREATED_NEW_KEY && path.contains(u'\\')) {
        const QStringList parts = path.split(u'\\');
        // The first part is the root, which gets no section. For "HKEY_USERS\A\B" the loop adds
        // "HKEY_USERS\A" and then "HKEY_USERS\A\B".
        for (qsizetype n = 2; n <= parts.size(); ++n)
            doc.AddSection(parts.mid(0, n).join(u'\\'));
        if (!EnsureFolder(path_) || !doc.Save(path_)) {
            disposition = 0;
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    // The handle is made last, so a failed save leaves none behind.
    result = NewHandle(path, access);
    return ERROR_SUCCESS;
}

long RegistryStore::CloseKey(HKEY key) {
    return handles_.erase(key) ? long(ERROR_SUCCESS) : long(ERROR_INVALID_HANDLE);
}

long RegistryStore::FlushKey(HKEY key) {
    // Every change is on disk already.
    return Find(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long RegistryStore::DeleteKey(HKEY root, const QString& subKey) {
    const QString path = KeyPath(root, subKey);
    if (path.isEmpty())
        return ERROR_INVALID_HANDLE;
    // A path without a backslash is a root, and roots can't be deleted.
    if (!path.contains(u'\\'))
        return ERROR_ACCESS_DENIED;
    IniDocument doc;
    if (!doc.Load(path_))
        return ERROR_REGISTRY_IO_FAILED;
    if (!doc.HasSection(path))
        return ERROR_FILE_NOT_FOUND;
    for (const QString& s : doc.Sections())
        if (IsParentOf(path, s))
            return ERROR_ACCESS_DENIED;
    // Handles open on this key stay in the table; SetValue through one then answers
    // ERROR_FILE_NOT_FOUND.
    doc.RemoveSection(path);
    return doc.Save(path_) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

long RegistryStore::DeleteValue(HKEY key, const QString& name) {
    const Handle* h = nullptr;
    IniDocument doc;
    if (const long error = LoadFor(key, KEY_SET_VALUE, h, doc))
        return error;
    if (!doc.Value(h->path, ValueName(name)))
        return ERROR_FILE_NOT_FOUND;
    doc.SetValue(h->path, ValueName(name), {});
    return doc.Save(path_) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

long RegistryStore::SetValue(HKEY key, const QString& name, uint32_t type, const QByteArray& data) {
    const Handle* h = nullptr;
    IniDocument doc;
    if (const long error = LoadFor(key, KEY_SET_VALUE, h, doc))
        return error;
    // A root passes without a section, since CreateKey doesn't add one for it.
    if (!doc.HasSection(h->path) && h->path.contains(u'\\'))
        return ERROR_FILE_NOT_FOUND; // deleted while open
    if (!doc.SetValue(h->path, ValueName(name), EncodeValue(type, data)))
        return ERROR_INVALID_PARAMETER;
    return EnsureFolder(path_) && doc.Save(path_) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

long RegistryStore::QueryValue(HKEY key, const QString& name, uint32_t& type, QByteArray& data) {
    type = REG_NONE;
    data.clear();
    const Handle* h = nullptr;
    IniDocument doc;
    if (const long error = LoadFor(key, KEY_QUERY_VALUE, h, doc))
        return error;
    const auto text = doc.Value(h->path, ValueName(name));
    // A stored line that can't be decoded is reported like a missing value.
    if (!text || !DecodeValue(*text, type, data))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}
