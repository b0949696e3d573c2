#pragma once

// Highlighters as the Codeboard makes them, and the code part of their
// documents with the XHTML switches written short.

#include "codeboard/CFormatVB.h"

#include <QString>

// A fixed highlighter for the device, with default styles.
inline std::unique_ptr<CFormatVB> Fixed(int device) {
    auto format = std::make_unique<CFormatVB>();
    format->SetOutputDevice(device);
    format->FixOptions();
    return format;
}

// The code part of an XHTML document, with "[k]", "[s]", "[c]" for the
// keyword, string and comment switches and "[/]" for the switch back.
inline QString CodePart(const QString& page) {
    const QString open = QStringLiteral("<pre>\r\n");
    const qsizetype from = page.indexOf(open) + open.size();
    const qsizetype to = page.lastIndexOf(QStringLiteral("\r\n</pre>"));
    return page.mid(from, to - from)
        .replace(QStringLiteral("<span class=\"keyword\">"), QStringLiteral("[k]"))
        .replace(QStringLiteral("<span class=\"string\">"), QStringLiteral("[s]"))
        .replace(QStringLiteral("<span class=\"comment\">"), QStringLiteral("[c]"))
        .replace(QStringLiteral("</span>"), QStringLiteral("[/]"));
}
