// Highlighting a code of 100, 1000 and 10000 lines into RTF (what the
// Codeboard shows) and into the XHTML page.

#include "codeboard/CFormatVB.h"

#include <benchmark/benchmark.h>

namespace {

// The block has five lines, so 100 lines are 20 copies; a count that is no multiple of 5 is
// rounded down. It mixes keywords, comments and doubled quotes with braces, which RTF must escape,
// and ampersands, which XHTML must escape.
QString Code(int lines) {
    const QString block = QString::fromUtf8(
        "Private Function Summe(ByVal a As Long, ByVal b As Long) As Long\r\n"
        "    ' Zählt {a} und {b} zusammen\r\n"
        "    Dim s As String: s = \"Ergebnis: \"\"\" & CStr(a + b) & \"\"\"\" ' Text\r\n"
        "    If (a > 0) Then Summe = a + b Else Summe = b\r\n"
        "End Function\r\n");
    return block.repeated(lines / 5);
}

// The formatter is set up once, before the loop, so only Parse is timed.
void Highlight(benchmark::State& state, int device) {
    CFormatVB format;
    format.SetOutputDevice(device);
    format.FixOptions();
    const QString code = Code(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(format.Parse(code));
    // QString counts UTF-16 units of two bytes, so the rate refers to the source text, not to the
    // markup produced.
    state.SetBytesProcessed(state.iterations() * code.size() * 2);
}

void BM_HighlightRtf(benchmark::State& state) {
    Highlight(state, CFormatVB::DeviceRtf);
}
void BM_HighlightXhtml(benchmark::State& state) {
    Highlight(state, CFormatVB::DeviceXhtml);
}

BENCHMARK(BM_HighlightRtf)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightXhtml)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
