// Fuzz entry for the chat history reader: any bytes as a history file. Each
// line read must be written back as the same line, the view's RTF must be
// 7-bit with balanced groups, and the export must be well-formed XML with
// no element but those the page is made of.

#include "chat/ChatHistoryFile.h"
#include "chat/ChatHistoryHtml.h"
#include "chat/ModChatLogFormat.h"
#include "platform/ansi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QXmlStreamReader>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

bool BalancedRtf(const QString& rtf) {
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf[i];
        Check(c.unicode() < 128, "the RTF is 7-bit");
        if (c == u'\\')
            ++i; // an escaped character or the first letter of a control word
        else if (c == u'{')
            ++depth;
        else if (c == u'}' && --depth < 0)
            return false;
    }
    return depth == 0;
}

void CheckPage(const QByteArray& page) {
    static const QStringList elements = {"html", "head", "meta", "title", "style",
                                         "body", "div",  "span", "b",     "br"};
    QXmlStreamReader xml(page);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            Check(elements.contains(xml.name().toString()), "only the page's own elements");
    Check(!xml.hasError(), "the page is well-formed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = ansi::FromBytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<ChatHistoryFile::Line> lines = ChatHistoryFile::ParseFile(text);
    for (const ChatHistoryFile::Line& line : lines) {
        QString stored = ChatHistoryFile::FormatLine(line);
        Check(stored.endsWith(QStringLiteral("\r\n")), "a written line ends with CR LF");
        stored.chop(2);
        Check(!stored.contains(u'\r') && !stored.contains(u'\n'), "a written line is one line");
        const auto again = ChatHistoryFile::ParseLine(stored);
        Check(again.has_value(), "a written line reads back");
        Check(again->Date == line.Date && again->Time == line.Time && again->Name == line.Name &&
                  again->Text == line.Text,
              "a written line reads back the same");
    }
    ModChatLogFormat format;
    format.InitChatLogFormat({Qt::darkGray, Qt::red, Qt::blue, Qt::cyan, Qt::gray});
    Check(BalancedRtf(format.ChatLogToRTF(lines, text.left(20))), "the RTF groups balance");
    CheckPage(
        ChatHistoryHtml::HistoryPage(lines, text.left(20), text.mid(20, 20), ChatLogColors{}));
    return 0;
}
