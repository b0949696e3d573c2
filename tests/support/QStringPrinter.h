#pragma once

#include <ostream>
#include <QString>

// GoogleTest shows a QString as its text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
