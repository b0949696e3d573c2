#pragma once

#include <cstdint>
#include <map>
#include <QByteArray>
#include <QString>

class IniDocument;

// The per-user registry of the program: keys and their values in one file,
// ~/.config/Quorvel/registry.ini (mode 0600, written atomically). Calls are
// shaped like the Win32 registry functions and answer their error codes.
// Every call reads the file afresh; every change is written at once.
namespace reg {

using HKEY = intptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = HKEY(0x80000000);
constexpr HKEY HKEY_CURRENT_USER = HKEY(0x80000001);
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(0x80000002);
constexpr HKEY HKEY_USERS = HKEY(0x80000003);

enum Error : long {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_REGISTRY_IO_FAILED = 1016,
};

enum ValueType : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

enum Access : uint32_t {
    KEY_QUERY_VALUE = 0x1,
    KEY_SET_VALUE = 0x2,
    KEY_CREATE_SUB_KEY = 0x4,
    KEY_ENUMERATE_SUB_KEYS = 0x8,
    KEY_NOTIFY = 0x10,
    KEY_CREATE_LINK = 0x20,
    KEY_ALL_ACCESS = 0xF003F,
};

enum Disposition : uint32_t { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

} // namespace reg

class RegistryStore {
public:
    explicit RegistryStore(QString path = DefaultPath());

    // $XDG_CONFIG_HOME/Quorvel/registry.ini
    static QString DefaultPath();
    const QString& Path() const { return path_; }

    long OpenKey(reg::HKEY root, const QString& subKey, uint32_t access, reg::HKEY& result);
    // Creates the key and every missing parent, or opens it when it exists.
    long CreateKey(reg::HKEY root, const QString& subKey, uint32_t access, reg::HKEY& result,
                   uint32_t& disposition);
    long CloseKey(reg::HKEY key);
    long FlushKey(reg::HKEY key);
    // A key that still has sub-keys is not deleted (ERROR_ACCESS_DENIED).
    long DeleteKey(reg::HKEY root, const QString& subKey);
    long DeleteValue(reg::HKEY key, const QString& name);
    long SetValue(reg::HKEY key, const QString& name, uint32_t type, const QByteArray& data);
    long QueryValue(reg::HKEY key, const QString& name, uint32_t& type, QByteArray& data);

private:
    struct Handle {
        QString path;
        uint32_t access;
    };
    // The full key name ("HKEY_CURRENT_USER\Software\..."), "" for a bad root.
    QString KeyPath(reg::HKEY root, const QString& subKey) const;
    const Handle* Find(reg::HKEY key) const;
    // The open key with the right asked for, and the store read into doc;
    // else the error of the first check that fails.
    long LoadFor(reg::HKEY key, uint32_t right, const Handle*& h, IniDocument& doc) const;
    reg::HKEY NewHandle(const QString& path, uint32_t access);

    QString path_;
    std::map<reg::HKEY, Handle> handles_;
    reg::HKEY next_ = 1;
};
