#include "codeboard/CStyleSheetScanner.h"

namespace {

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

void CStyleSheetScanner::StartScan(const QString& Data) {
    data_ = Data;
    position_ = 1;
    tokenStart_ = 1;
    atEnd_ = false;
}

QChar CStyleSheetScanner::NextChar() {
    if (position_ > data_.size()) {
        atEnd_ = true;
        return {};
    }
    ++position_;
    return CurrentChar();
}

void CStyleSheetScanner::GiveBack() {
    if (!atEnd_)
        StepBack();
}

long CStyleSheetScanner::GetNextToken() {
    module_.TokenText.clear();
    tokenStart_ = position_;
    for (;;) {
        const QChar c = NextChar();
        if (atEnd_)
            return End;
        switch (c.unicode()) {
        case u'{':
            return OpenBrace;
        case u'}':
            return CloseBrace;
        case u':':
            return Colon;
        case u';':
            return Semicolon;
        case u'"':
            return ReadString();
        case u'#':
            return ReadId();
        case u'/':
            if (NextChar() != u'*') {
                // A slash that opens no comment is skipped by itself.
                GiveBack();
                continue;
            }
            if (!SkipComment())
                return End;
            tokenStart_ = position_;
            continue;
        }
        if (IsBlank(c))
            tokenStart_ = position_;
        else if (IsAsciiLetter(c))
            return ReadId();
        else if (IsAsciiDigit(c))
            return ReadNumber();
        // Any other character is skipped, the token start staying before it.
    }
}

// After "/*": up to and including the next "*/". False at the end of the
// text.
bool CStyleSheetScanner::SkipComment() {
    bool afterStar = false;
    for (;;) {
        const QChar c = NextChar();
        if (atEnd_)
            return false;
        if (afterStar && c == u'/')
            return true;
        afterStar = c == u'*';
    }
}

long CStyleSheetScanner::ReadId() {
    module_.TokenText = CurrentChar();
    for (;;) {
        const QChar c = NextChar();
        if (atEnd_)
            return ID;
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_' && c != u'-') {
            StepBack();
            return ID;
        }
        module_.TokenText += c;
    }
}

// Digits, and at most one point with the digits after it. A point that no
// digit follows ends the number, the point kept in it.
long CStyleSheetScanner::ReadNumber() {
    module_.TokenText = CurrentChar();
    bool fraction = false;
    for (;;) {
        const QChar c = NextChar();
        if (atEnd_)
            return NUM;
        if (c == u'.' && !fraction) {
            fraction = true;
            module_.TokenText += c;
            if (!IsAsciiDigit(NextChar())) {
                GiveBack();
                return NUM;
            }
            module_.TokenText += CurrentChar();
            continue;
        }
        if (!IsAsciiDigit(c)) {
            StepBack();
            return NUM;
        }
        module_.TokenText += c;
    }
}

// After the opening quote: up to the next unescaped quote. "\\" gives one
// backslash, a backslash and a quote a quote; any other backslash stays.
long CStyleSheetScanner::ReadString() {
    for (;;) {
        const QChar c = NextChar();
        if (atEnd_)
            return End;
        if (c == u'"')
            return STRVAL;
        if (c != u'\\') {
            module_.TokenText += c;
            continue;
        }
        const QChar escaped = NextChar();
        if (atEnd_) {
            module_.TokenText += c;
            return End;
        }
        if (escaped != u'\\' && escaped != u'"')
            module_.TokenText += c;
        module_.TokenText += escaped;
    }
}

int CStyleSheetScanner::TokenLine() const {
    int line = 1;
    for (qsizetype i = 0; i + 1 < tokenStart_ && i < data_.size(); ++i) {
        // CR LF, a lone CR and a lone LF each end a line.
        if (data_[i] == u'\n' ||
            (data_[i] == u'\r' && (i + 1 >= data_.size() || data_[i + 1] != u'\n')))
            ++line;
    }
    return line;
}
