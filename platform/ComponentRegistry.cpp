/*
 * Looks a ProgID up in a fixed table and builds the path from the table's own file name, so the
 * caller's text never becomes part of a path.
 */
#include "platform/ComponentRegistry.h"

#include <QCoreApplication>
#include <QDir>

namespace {

struct Component {
    const char* progId;
    const char* module;
};

constexpr Component kComponents[] = {
    {"Korrin.cRouter", "libKorrin.so"},
    {"Dovrel.cRouter", "libDovrel.so"},
};

} // namespace

namespace ComponentRegistry {

QString ModulePath(const QString& progId) {
    // "korrin.CROUTER" matches the first row and gives libKorrin.so beside the executable.
    for (const Component& c : kComponents) {
        if (progId.compare(QLatin1String(c.progId), Qt::CaseInsensitive) == 0)
            return QDir(QCoreApplication::applicationDirPath()).filePath(c.module);
    }
    return {};
}

} // namespace ComponentRegistry
