// Adding one line to a chat window that already shows 1k, 10k and 100k
// lines: the cost of a line must not grow with the chat's length. Each added
// line carries a tag, an address and a smiley, so every rendering step runs.

#include "chat/dlgChat.h"
#include "chat/modChat.h"
#include "platform/UserPaths.h"
#include "protocol/modClient.h"
#include "tests/support/RecordingClientSinks.h"
#include "tests/support/ScriptedUi.h"

#include <benchmark/benchmark.h>

namespace {

void AddLine(benchmark::State& state) {
    ScriptedUi ui;
    MemorySettings settings;
    Clock clock;
    modClient local;
    local.LocalNick = "Me";
    modChat chat{modChatContext{&ui, &local, nullptr, &settings, &clock}};
    chat.InitSmilies(UserPaths::InstallDataFolder());
    chat.InitChatColors();
    modChatContext context{&ui, &local, nullptr, &settings, &clock};
    context.Chat = &chat;
    dlgChat window(context);
    window.show();
    // The earlier lines, as shown lines read: a header and a body each.
    QString earlier;
    for (int64_t i = 0; i < state.range(0); ++i)
        earlier += QStringLiteral("18:07 bob:\r\nZeile %1 mit etwas Text\r\n").arg(i);
    window.rtbText->SetText(earlier);
    const int32_t lines = window.rtbText->document()->blockCount();
    for (auto _ : state)
        window.AddChatMessage("bob", "[b]neu[/b] siehe www.example.org :-)", "", false);
    state.counters["lines"] = double(lines);
}

BENCHMARK(AddLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
