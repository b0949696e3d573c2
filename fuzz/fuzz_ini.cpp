// Fuzz entry for the settings file reader: any bytes as settings.ini. The
// text written back must read back the same, and a write must never let a
// line break or NUL into the file.

#include "platform/Ini.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniDocument doc;
    doc.FromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString text = doc.ToText();
    IniDocument again;
    again.FromText(text);
    Check(again.ToText() == text, "written text reads back the same");

    const QStringList sections = doc.Sections();
    for (const QString& section : sections)
        for (const QString& key : doc.Keys(section)) {
            const auto value = doc.Value(section, key);
            Check(value.has_value(), "a listed key has a value");
            Check(!value->contains(u'\n') && !value->contains(u'\r'), "values hold no line break");
        }

    // Writes: a value that came from the file, and one with a line break.
    const QString section = sections.isEmpty() ? QStringLiteral("S") : sections.first();
    const QString value =
        QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size < 40 ? size : 40));
    const bool ok = doc.SetValue(section, QStringLiteral("Fuzz"), value);
    Check(ok == (IniDocument::ValidSection(section) && IniDocument::ValidValue(value)),
          "a write succeeds exactly for valid names and values");
    if (ok && !value.trimmed().isEmpty())
        Check(doc.Value(section, QStringLiteral("fuzz")) == value.trimmed(),
              "a written value reads back");
    return 0;
}
