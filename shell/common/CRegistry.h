#pragma once

#include "platform/RegistryStore.h"

#include <QVariant>

// The small registry wrapper of the settings store. Results are the
// registry's error codes, 0 = success, except RegKeyCreate (its disposition).
class CRegistry {
public:
    explicit CRegistry(QString storePath = RegistryStore::DefaultPath());

    // 0 when Key exists.
    long RegKeyExist(reg::HKEY root, const QString& key);
    // 1 created, 2 existed, 0 on failure.
    long RegKeyCreate(reg::HKEY root, const QString& newKey);
    long RegKeyDelete(reg::HKEY root, const QString& key);
    // The open error, else the close result; whether Field existed is not told.
    long RegFieldDelete(reg::HKEY root, const QString& key, const QString& field);
    // A 16- or 32-bit whole number is stored as REG_DWORD, a text as REG_SZ
    // (its ANSI bytes and one zero byte; the empty text with no data). Values
    // of other types are not stored. Creates a missing Key first.
    long RegValueSet(reg::HKEY root, const QString& key, const QString& field,
                     const QVariant& value);
    // REG_SZ gives a QString, REG_DWORD a 32-bit int.
    long RegValueGet(reg::HKEY root, const QString& key, const QString& field, QVariant& value);

private:
    RegistryStore store_;
};
