// Fuzz entry for the source highlighter: any bytes as a code (one
// Windows-1252 character a byte), as a peer may send one. Both documents must
// come out, the RTF in 7-bit text and the XHTML page with a reference for
// every character from 160 on.

#include "codeboard/CFormatVB.h"
#include "platform/ansi.h"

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

bool Below(const QString& text, char16_t limit) {
    for (const QChar c : text)
        if (c.unicode() >= limit)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString code = ansi::FromBytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static CFormatVB* const rtf = [] {
        auto* format = new CFormatVB;
        format->SetOutputDevice(CFormatVB::DeviceRtf);
        format->FixOptions();
        return format;
    }();
    static CFormatVB* const xhtml = [] {
        auto* format = new CFormatVB;
        format->FixOptions();
        return format;
    }();
    const QString document = rtf->Parse(code);
    const QString page = xhtml->Parse(code);
    Check(code.isEmpty() == document.isEmpty(), "a document for every code");
    Check(code.isEmpty() == page.isEmpty(), "a page for every code");
    Check(Below(document, 128), "7-bit RTF");
    Check(Below(page, 160), "references in the page");
    Check(document.isEmpty() || document.endsWith(QLatin1String("\\par\r\n}")), "RTF ends whole");
    return 0;
}
