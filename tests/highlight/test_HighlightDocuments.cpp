// A code highlighted with the default style sheet, as the Codeboard does it,
// in both documents: golden, and read back by independent readers (unrtf and
// our own RTF reader for the RTF, xmllint for the XHTML page).

#include "codeboard/CFormatVB.h"
#include "codeboard/CodeboardResources.h"
#include "codeboard/CStyleSheet.h"
#include "platform/ansi.h"
#include "platform/RtfReader.h"
#include "tests/highlight/HighlightFixture.h"
#include "tests/history/GoldenFiles.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

const QString Code = QString::fromUtf8(
    "' Codeboard: {Klammern} und \\Pfade\\\r\n"
    "Option Explicit\r\n"
    "\r\n"
    "Private Function Gruß(ByVal s As String) As String\r\n"
    "    Dim t As String: t = \"Grüße, \"\"Welt\"\" & <Freunde>\" ' mit \"Anführung\"\r\n"
    "    If (Len(s) > 0) Then Gruß = s & \" \" & t Else Gruß = \"€\"\r\n"
    "    Rem Ende\r\n"
    "End Function");

std::unique_ptr<CFormatVB> WithDefaultSheet(int device) {
    auto format = std::make_unique<CFormatVB>();
    format->SetOutputDevice(device);
    CStyleSheet sheet;
    sheet.SetOutput(*format);
    sheet.Parse(ansi::FromBytes(CodeboardResources::StyleSheet()));
    format->FixOptions();
    return format;
}

QString Save(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

const RtfRun* RunWith(const RtfContent& content, const QString& text) {
    for (const RtfParagraph& p : content.paragraphs)
        for (const RtfRun& run : p.runs)
            if (run.text == text)
                return &run;
    return nullptr;
}

TEST(HighlightDocuments, RtfGoldenAndReadBack) {
    const QString rtf = WithDefaultSheet(CFormatVB::DeviceRtf)->Parse(Code);
    for (const QChar c : rtf)
        ASSERT_LT(c.unicode(), 128) << "only 7-bit text in the document";
    const QByteArray bytes = rtf.toLatin1();
    ExpectGolden(bytes, "code.rtf");

    // Our reader: the code as it stands, line by line, in the four styles.
    const RtfContent content = RtfReader::Read(rtf);
    EXPECT_EQ(content.PlainText(), Code + "\r\n");
    const struct {
        const char* text;
        QColor colour;
        bool italic;
    } runs[] = {
        {"Option", QColor(0, 0, 128), false},
        // Adjacent literals of a doubled quote read as one run of one format.
        {"\"Grüße, \"\"Welt\"\" & <Freunde>\"", QColor(128, 128, 0), false},
        {"' mit \"Anführung\"", QColor(0, 128, 0), true},
        {"    Rem Ende", QColor(0, 128, 0), true},
        {" (Len(s) > 0) ", QColor(128, 128, 128), false},
    };
    for (const auto& r : runs) {
        const RtfRun* run = RunWith(content, QString::fromUtf8(r.text));
        ASSERT_NE(run, nullptr) << r.text;
        EXPECT_EQ(run->format.foreground, r.colour) << r.text;
        EXPECT_EQ(run->format.italic, r.italic) << r.text;
        EXPECT_EQ(run->format.background, QColor(255, 255, 255)) << r.text;
        EXPECT_EQ(run->format.fontName, "Courier New") << r.text;
        EXPECT_EQ(run->format.halfPoints, 20) << r.text;
    }

    // unrtf, an independent reader.
    QTemporaryDir dir;
    const ToolRun run = RunTool("unrtf", {"--html", Save(dir, "code.rtf", bytes)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString html = QString::fromLatin1(run.out);
    for (const char* piece : {"<font color=\"#000080\">Option</font>",
                              "<font color=\"#008000\"><i>' Codeboard: {Klammern} und "
                              "\\Pfade\\</i></font>",
                              "<font color=\"#808000\">&quot;Gr&uuml;&szlig;e, &quot;</font>",
                              "<font color=\"#808080\"> "})
        EXPECT_TRUE(html.contains(QLatin1String(piece))) << piece << "\nin:\n" << run.out.data();
    QTextDocument document;
    document.setHtml(html);
    // unrtf writes runs of blanks as one, and the HTML reader drops those at
    // the start of a line.
    const auto plain = [](QString t) {
        return t.replace(QChar::LineSeparator, u'\n')
            .replace(QChar::ParagraphSeparator, u'\n')
            .remove(u'\r')
            .replace(QRegularExpression(" +"), " ")
            .replace("\n ", "\n")
            .trimmed();
    };
    EXPECT_EQ(plain(document.toPlainText()), plain(Code));
}

TEST(HighlightDocuments, XhtmlGoldenCheckedByXmllint) {
    const QString page = WithDefaultSheet(CFormatVB::DeviceXhtml)->Parse(Code);
    for (const QChar c : page)
        ASSERT_LT(c.unicode(), 128) << "references for every character above 127";
    const QByteArray bytes = page.toLatin1();
    ExpectGolden(bytes, "code.htm");

    QTemporaryDir dir;
    const QString path = Save(dir, "code.htm", bytes);
    const ToolRun valid = RunTool("xmllint", {"--valid", "--nonet", "--noout", path});
    EXPECT_EQ(valid.exitCode, 0) << valid.err.toStdString();
    EXPECT_TRUE(valid.err.isEmpty()) << valid.err.toStdString();
    const ToolRun html = RunTool("xmllint", {"--html", "--noout", path});
    EXPECT_EQ(html.exitCode, 0) << html.err.toStdString();
    EXPECT_TRUE(html.err.isEmpty()) << html.err.toStdString();

    const auto xpath = [&](const QString& expression) {
        const ToolRun run = RunTool("xmllint", {"--nonet", "--xpath", expression, path});
        EXPECT_EQ(run.exitCode, 0) << expression.toStdString() << ": " << run.err.toStdString();
        // xmllint ends its answer with a line break.
        return QString::fromUtf8(run.out).chopped(1);
    };
    const auto span = [](const char* cls) {
        return QStringLiteral("//*[local-name()='span'][@class='%1']").arg(cls);
    };
    EXPECT_EQ(xpath("count(//*[local-name()='script'])"), "0");
    // An XML reader turns every CR LF into LF; the code part stands between
    // the line breaks after "<pre>" and before "</pre>".
    QString code = Code;
    EXPECT_EQ(xpath("string(//*[local-name()='pre'])"), "\n" + code.replace("\r\n", "\n") + "\n\n");
    EXPECT_EQ(xpath("count(" + span("keyword") + ")"), "16");
    EXPECT_EQ(xpath("count(" + span("string") + ")"), "5");
    EXPECT_EQ(xpath("count(" + span("comment") + ")"), "3");
    EXPECT_EQ(xpath("string(" + span("string") + "[1])"), QString::fromUtf8("\"Grüße, \""));
    EXPECT_EQ(xpath("string(" + span("comment") + "[2])"),
              QString::fromUtf8("' mit \"Anführung\""));
    EXPECT_EQ(xpath("string(" + span("keyword") + "[last()])"), "Function");
}

// The empty document the Codeboard asks for with one blank: the template
// with "\par" and CR LF as its code part, in the plain style.
TEST(HighlightDocuments, RtfOfOneBlank) {
    const QString rtf = Fixed(CFormatVB::DeviceRtf)->Parse(" ");
    EXPECT_EQ(rtf,
              "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}"
              "{\\f1\\fnil\\fcharset0 Courier New;}{\\f2\\fnil\\fcharset0 Courier New;}"
              "{\\f3\\fnil\\fcharset0 Courier New;}}"
              "{\\colortbl ;\\red255\\green255\\blue255;\\red0\\green0\\blue0;"
              "\\red255\\green255\\blue255;\\red0\\green0\\blue0;"
              "\\red255\\green255\\blue255;\\red0\\green0\\blue0;"
              "\\red255\\green255\\blue255;\\red0\\green0\\blue0;}"
              "\\viewkind4\\uc1\\pard\\lang1031\\fs20 \\f0\\cb1\\cf2\\b0\\i0\\ulnone \\par\r\n}");
    EXPECT_EQ(RtfReader::Read(rtf).PlainText(), "\r\n");
}

// The text of the page's code part: entities and references resolved.
QString Unescape(const QString& part) {
    QString text;
    static const QRegularExpression entity("&(#[0-9]+|lt|gt|amp);");
    qsizetype at = 0;
    for (auto it = entity.globalMatch(part); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        text += part.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        if (name.startsWith(u'#')) {
            const char32_t code = name.mid(1).toUInt();
            text += QString::fromUcs4(&code, 1);
        } else {
            text += name == u"lt" ? u'<' : name == u"gt" ? u'>' : u'&';
        }
        at = m.capturedEnd();
    }
    return text + part.mid(at);
}

// Random texts of the highlighter's special characters: both documents keep
// every character of the code, in order, and the page stays well-formed.
TEST(HighlightDocuments, RandomCodeKeepsItsText) {
    const QStringList pieces = {"Dim",
                                "dim",
                                "Rem ",
                                "Rem",
                                "'",
                                "\"",
                                " ",
                                "(",
                                ")",
                                ",",
                                "x",
                                "If",
                                "{",
                                "}",
                                "\\",
                                "<",
                                "&",
                                ">",
                                "\r\n",
                                "ä",
                                "€",
                                "😀",
                                "%CODE_INCLUDE%",
                                ".",
                                ":"};
    const auto xhtml = Fixed(CFormatVB::DeviceXhtml);
    const auto rtf = Fixed(CFormatVB::DeviceRtf);
    QRandomGenerator random(4711);
    for (int round = 0; round < 1000; ++round) {
        QString code;
        const int count = 1 + random.bounded(30);
        for (int i = 0; i < count; ++i)
            code += pieces[random.bounded(int(pieces.size()))];
        // What both documents must hold: every line, a line of blanks empty.
        QStringList lines = code.split("\r\n");
        for (QString& line : lines)
            if (line.trimmed().isEmpty())
                line.clear();
        const QString expected = lines.join("\r\n") + "\r\n";

        EXPECT_EQ(RtfReader::Read(rtf->Parse(code)).PlainText(), expected) << code.toStdString();
        QString part = CodePart(xhtml->Parse(code));
        part.remove("[k]").remove("[s]").remove("[c]").remove("[/]");
        EXPECT_EQ(Unescape(part), expected) << code.toStdString();
        if (HasFailure())
            return;
    }
}

} // namespace
