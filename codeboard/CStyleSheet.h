#pragma once

#include "codeboard/CStyleSheetScanner.h"
#include "codeboard/modStyleSheet.h"

#include <memory>
#include <QString>

class CFormatVB;
class CStyleProps;

// Reads a style sheet and sets the fonts and text colours of a highlighter's
// four styles from it. Grammar: rules of a selector ("default", "keywords",
// "comments", "strings", any case), "{", declarations "name: value;" and "}";
// a value is one identifier, number or quoted string. The first error ends
// the parse quietly; what the rules before it set stays set.
class CStyleSheet {
public:
    // The highlighter whose styles the sheet sets; before Parse.
    void SetOutput(CFormatVB& Device) { target_ = &Device; }
    void Parse(const QString& Data);

    // The message of the error that ended the last parse, "" for none, and
    // the 1-based line of the sheet at which it was found (0 for none).
    const QString& ErrorText() const { return errorText_; }
    int ErrorLine() const { return errorLine_; }

private:
    void ParseStyleSheet();
    bool ParseRule();
    bool ParseDeclarations();
    bool ParseDeclaration();
    bool ParsePropertyName(QString& name);
    bool ParseValue(QString& value);
    bool ApplyProperty(const QString& name, const QString& value);
    bool Expect(long token);
    void PushBack() { scanner_->Rebound(); }
    bool Fail(const QString& message);
    std::shared_ptr<CStyleProps> Selected(const QString& selector) const;

    QString errorText_;
    int errorLine_ = 0;
    modStyleSheet module_;
    std::unique_ptr<CStyleSheetScanner> scanner_;
    CFormatVB* target_ = nullptr;
    std::shared_ptr<CStyleProps> current_;
};
