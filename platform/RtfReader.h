#pragma once

#include <cstdint>
#include <QColor>
#include <QList>
#include <QString>

// The character formatting of one run of RTF text.
struct RtfCharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // "" when the run names no font of the font table: the box's own font.
    QString fontName;
    // Font size in half points (\fs); 0 when the document sets none.
    int32_t halfPoints = 0;
    // Invalid colours stand for the automatic colour (index 0 or one the
    // colour table does not hold).
    QColor foreground;
    QColor background;

    bool operator==(const RtfCharFormat&) const = default;
};

struct RtfRun {
    QString text;
    RtfCharFormat format;
};

// One paragraph: the text up to a \par or \line. Its runs hold no line break.
struct RtfParagraph {
    // \li in effect when the paragraph ended, in twips.
    int32_t leftIndent = 0;
    QList<RtfRun> runs;
};

// A document read from RTF: at least one paragraph; a document that ends with
// \par ends with an empty paragraph.
struct RtfContent {
    QList<RtfParagraph> paragraphs;

    // The text, paragraphs joined by CR LF.
    QString PlainText() const;
};

// Our reader of the RTF the program writes: group nesting, the font and
// colour tables, \b \i \ul \ulnone \strike \plain \f \fs \cf \cb \highlight,
// \par \line \tab \pard \li, \'hh (Windows-1252), \u with its \uc fallback,
// the escaped "\\", "\{", "\}", and a few named characters. Every other
// control word is read and ignored (\rtf, \ansi, \deff, \viewkind, \lang,
// \fnil, \fcharset, ...); the groups of other destinations (\*, \info,
// \stylesheet, \pict, ...) are skipped whole. The reader never fails: input
// that breaks off ends the document where it stops.
namespace RtfReader {

// True when text begins (after blanks and line breaks) with "{\rtf".
bool IsRtf(const QString& text);

RtfContent Read(const QString& rtf);

} // namespace RtfReader
