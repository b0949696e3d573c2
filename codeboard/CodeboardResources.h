#pragma once

#include <QByteArray>

// The data the program file carries for the Codeboard, byte for byte.
namespace CodeboardResources {

// "KEYWORDS": 920 bytes of ANSI text, "|" and then 148 keywords each followed
// by "|", then three NUL bytes.
QByteArray Keywords();
// "STYLESHEET" 101: the default style sheet, ANSI with CR LF line ends, no
// line end after its last "}" and one NUL byte behind it.
QByteArray StyleSheet();

} // namespace CodeboardResources
