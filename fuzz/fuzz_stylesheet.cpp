// Fuzz entry for the style-sheet parser: any bytes, read as the program reads
// code.style (one Windows-1252 character a byte), parsed onto a highlighter.
// The parse must end with no error or one of its messages, and the styles it
// set must still make a document.

#include "codeboard/CFormatVB.h"
#include "codeboard/CStyleSheet.h"
#include "platform/ansi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = ansi::FromBytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CFormatVB format;
    format.SetOutputDevice(CFormatVB::DeviceRtf);
    CStyleSheet sheet;
    sheet.SetOutput(format);
    sheet.Parse(text);
    if (!sheet.ErrorText().isEmpty() && !sheet.ErrorText().startsWith(QLatin1String("Expected")) &&
        sheet.ErrorText() != QLatin1String("Unknown identifier")) {
        std::fprintf(stderr, "unknown error text\n");
        std::abort();
    }
    if (sheet.ErrorText().isEmpty() != (sheet.ErrorLine() == 0)) {
        std::fprintf(stderr, "an error has a line, and only an error\n");
        std::abort();
    }
    format.FixOptions();
    if (!format.Parse(QStringLiteral("Dim x")).startsWith(QLatin1String("{\\rtf1"))) {
        std::fprintf(stderr, "no document after the sheet\n");
        std::abort();
    }
    return 0;
}
