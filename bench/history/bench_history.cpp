// Opening and exporting a chat history of 1, 10 and 50 MB: reading the file,
// decoding its lines and making the view's RTF; and the same with the
// XHTML page written through its temporary file.

#include "chat/ChatHistoryFile.h"
#include "chat/ChatHistoryHtml.h"
#include "chat/ModChatLogFormat.h"

#include <benchmark/benchmark.h>
#include <map>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

const ChatLogColors Colors{QColor(50, 50, 50), QColor(250, 0, 0), QColor(50, 90, 150),
                           QColor(120, 160, 210), QColor(180, 180, 180)};

// A history of about mb megabytes, lines of a chat over many days.
QString HistoryFile(const QTemporaryDir& dir, int mb) {
    // Keyed by size alone, so each size is written once per run: later calls, from either
    // benchmark or a repeat by the library, get the stored path, whatever dir they pass.
    static std::map<int, QString> made;
    if (made.count(mb))
        return made[mb];
    const QString path = dir.filePath(QStringLiteral("h%1.txt").arg(mb));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const qint64 size = qint64(mb) << 20;
    // Stops after the first line that reaches the size, so the file can run over by part of a
    // line.
    for (qint64 i = 0; file.size() < size; ++i) {
        // A day holds 2000 lines and the days wrap after 28: i = 4321 gives day 1 + 2 =
        // 03.03.2024, 09:01, from Max. Braces, the backslash and the line break are there because
        // RTF gives the first two a meaning and the last falls inside one message.
        const ChatHistoryFile::Line line{
            QStringLiteral("%1.03.2024").arg(1 + (i / 2000) % 28, 2, 10, QChar(u'0')),
            QStringLiteral("09:%1").arg(i % 60, 2, 10, QChar(u'0')),
            i % 3 == 0 ? QStringLiteral("Local") : QStringLiteral("Max"),
            QStringLiteral("Nachricht %1 mit {Klammern}, C:\\Pfad und Gr\u00fc\u00dfen\r\nzweite "
                           "Zeile")
                .arg(i)};
        file.write(ChatHistoryFile::FormatLine(line).toLatin1());
    }
    return made[mb] = path;
}

// Lives until the program exits, so stored paths stay valid across benchmarks; its destructor then
// removes the folder.
QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

void BM_OpenHistory(benchmark::State& state) {
    // Made before the loop, which keeps writing the file out of the timing.
    const QString path = HistoryFile(Dir(), int(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        const QList<ChatHistoryFile::Line> parsed =
            ChatHistoryFile::ParseFile(*ChatHistoryFile::ReadFileText(path));
        // A new object per pass, so no pass starts with an earlier one's state.
        ModChatLogFormat format;
        format.InitChatLogFormat(Colors);
        const QString rtf = format.ChatLogToRTF(parsed, QStringLiteral("Bea"));
        benchmark::DoNotOptimize(rtf.size());
        lines = parsed.size();
    }
    state.counters["lines"] = double(lines);
    // The rate counts history bytes read, not RTF produced.
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void BM_ExportHistory(benchmark::State& state) {
    const QString path = HistoryFile(Dir(), int(state.range(0)));
    const QString target = Dir().filePath(QStringLiteral("export.htm"));
    for (auto _ : state) {
        const QByteArray page = ChatHistoryHtml::HistoryPage(
            ChatHistoryFile::ParseFile(*ChatHistoryFile::ReadFileText(path)), QStringLiteral("Max"),
            QStringLiteral("Bea"), Colors);
        // Writes go to a temporary file; commit() renames it over the previous pass's export, and
        // is timed too.
        QSaveFile file(target);
        file.open(QIODevice::WriteOnly);
        file.write(page);
        benchmark::DoNotOptimize(file.commit());
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

} // namespace

// Arguments are megabytes; wall time also counts waiting for the disk.
BENCHMARK(BM_OpenHistory)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportHistory)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
