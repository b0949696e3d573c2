#pragma once

#include "codeboard/modStyleSheet.h"

#include <QString>

// The tokenizer of the style sheet. Blanks, tabs, line breaks, comments
// ("/*" ... "*/") and any character that begins no token are skipped between
// tokens. The text of each token goes to the shared TokenText.
class CStyleSheetScanner {
public:
    enum Token : long {
        ID = 0,
        NUM = 1,
        STRVAL = 2,
        OpenBrace = 3,
        CloseBrace = 4,
        Semicolon = 5,
        Colon = 6,
        // Also inside an open string or comment. Once reached, every later
        // call returns it.
        End = 7,
    };

    explicit CStyleSheetScanner(modStyleSheet& module) : module_(module) {}

    void StartScan(const QString& Data);
    long GetNextToken();
    // The next GetNextToken returns the last token again (unless the end of
    // the text was reached).
    void Rebound() { position_ = tokenStart_; }

    // The 1-based line at which the last token began.
    int TokenLine() const;

private:
    QChar NextChar();
    QChar CurrentChar() const { return data_.at(position_ - 2); }
    void StepBack() { --position_; }
    // Gives back the character just read, unless the read went past the end.
    void GiveBack();
    bool SkipComment();
    long ReadId();
    long ReadNumber();
    long ReadString();

    modStyleSheet& module_;
    bool atEnd_ = false;
    QString data_;
    // 1-based, as the positions of the text's characters.
    qsizetype position_ = 1;
    qsizetype tokenStart_ = 1;
};
