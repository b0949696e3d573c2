// Fuzz entry for the RTF reader: any bytes, read as the program reads a
// file (one Windows-1252 character a byte). The reader must end, give at
// least one paragraph, keep line breaks out of its runs and merge runs of
// one format.

#include "platform/ansi.h"
#include "platform/RtfReader.h"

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
    const QString text = ansi::FromBytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const RtfContent content = RtfReader::Read(text);
    Check(!content.paragraphs.isEmpty(), "at least one paragraph");
    qsizetype length = 0;
    for (const RtfParagraph& p : content.paragraphs) {
        for (qsizetype r = 0; r < p.runs.size(); ++r) {
            const QString& run = p.runs[r].text;
            Check(!run.isEmpty(), "no empty run");
            Check(!run.contains(u'\r') && !run.contains(u'\n'), "no line break inside a run");
            Check(r == 0 || !(p.runs[r - 1].format == p.runs[r].format),
                  "runs of one format merged");
            length += run.size();
        }
        Check(p.leftIndent >= -31680 && p.leftIndent <= 31680, "indent within bounds");
    }
    Check(content.PlainText().size() == length + 2 * (content.paragraphs.size() - 1),
          "the text is the runs joined by line breaks");
    // Text is never longer than its source: every character shown comes from
    // at least one input byte.
    Check(length <= qsizetype(size), "no more text than input");
    return 0;
}
