/*
 * Reads a small style sheet by recursive descent and applies it to the four styles of a CFormatVB.
 * Each parse method takes tokens from the scanner, whose text arrives in module_, and each
 * declaration takes effect as soon as its value is read. The first error ends the run, and
 * declarations applied before it stay. The parse methods return false at a normal end as well as
 * on an error; errorText_ tells the two apart.
 */
#include "codeboard/CStyleSheet.h"

#include "codeboard/CFormatVB.h"

using Token = CStyleSheetScanner::Token;

void CStyleSheet::Parse(const QString& Data) {
    scanner_ = std::make_unique<CStyleSheetScanner>(module_);
    scanner_->StartScan(Data);
    // The old error must go before parsing starts, because ParseDeclarations takes any text here
    // as a failure. Without a target nothing is parsed and no error is set.
    errorText_.clear();
    errorLine_ = 0;
    current_.reset();
    if (target_)
        ParseStyleSheet();
}

void CStyleSheet::ParseStyleSheet() {
    while (ParseRule()) {
    }
}

bool CStyleSheet::Fail(const QString& message) {
    errorText_ = message;
    errorLine_ = scanner_->TokenLine();
    return false;
}

std::shared_ptr<CStyleProps> CStyleSheet::Selected(const QString& selector) const {
    // Selectors are compared without case; null stands for an unknown one.
    const QString name = selector.toLower();
    if (name == u"default")
        return target_->Style_Normal();
    if (name == u"keywords")
        return target_->Style_Keywords();
    if (name == u"comments")
        return target_->Style_Comments();
    if (name == u"strings")
        return target_->Style_String();
    return nullptr;
}

bool CStyleSheet::ParseRule() {
    const long token = scanner_->GetNextToken();
    // The end of the text is accepted between rules only, and leaves the error text empty.
    if (token == Token::End)
        return false;
    if (token != Token::ID)
        return Fail(QStringLiteral("Expected ID"));
    current_ = Selected(module_.TokenText);
    if (!current_)
        return Fail(QStringLiteral("Unknown identifier"));
    if (!Expect(Token::OpenBrace))
        return Fail(QStringLiteral("Expected '{'"));
    if (!ParseDeclarations())
        return false;
    if (!Expect(Token::CloseBrace))
        return Fail(QStringLiteral("Expected '}'"));
    return true;
}

bool CStyleSheet::ParseDeclarations() {
    while (ParseDeclaration()) {
        // The semicolon is required after the last declaration too.
        if (!Expect(Token::Semicolon))
            return Fail(QStringLiteral("Expected ';'"));
    }
    // No error text means that ParseDeclaration stopped at a "}", which also covers an empty rule.
    if (!errorText_.isEmpty())
        return false;
    // The "}" that ended the declarations is read again by the rule.
    PushBack();
    return true;
}

bool CStyleSheet::ParseDeclaration() {
    if (scanner_->GetNextToken() == Token::CloseBrace)
        return false;
    // The token was read just to test for "}"; it goes back so that ParsePropertyName can read it
    // as the name.
    PushBack();
    QString name;
    QString value;
    if (!ParsePropertyName(name))
        return false;
    if (!Expect(Token::Colon))
        return Fail(QStringLiteral("Expected ':'"));
    if (!ParseValue(value))
        return false;
    return ApplyProperty(name, value);
}

bool CStyleSheet::ParsePropertyName(QString& name) {
    if (scanner_->GetNextToken() != Token::ID)
        return Fail(QStringLiteral("Expected ID"));
    name = module_.TokenText;
    return true;
}

bool CStyleSheet::ParseValue(QString& value) {
    const long token = scanner_->GetNextToken();
    if (token != Token::ID && token != Token::NUM && token != Token::STRVAL)
        return Fail(QStringLiteral("Expected ID, NUM or STRVAL"));
    value = module_.TokenText;
    return true;
}

bool CStyleSheet::Expect(long token) {
    return scanner_->GetNextToken() == token;
}

namespace {

// One of the four switch properties: "normal" or the one word that sets it.
struct Switch {
    const char16_t* property;
    const char16_t* word;
    // Names the font attribute to set, so that one loop serves all four properties.
    bool StdFont::*attribute;
};

constexpr Switch Switches[] = {
    {u"font-weight", u"bold", &StdFont::Bold},
    {u"font-style", u"italic", &StdFont::Italic},
    {u"font-underline", u"underline", &StdFont::Underline},
    {u"font-strikethrough", u"strikethrough", &StdFont::Strikethrough},
};

} // namespace

bool CStyleSheet::ApplyProperty(const QString& name, const QString& value) {
    const QString property = name.toLower();
    if (property == u"color") {
        current_->SetForeColor(modStyleSheet::ParseColor(value));
        return true;
    }
    if (property == u"font-family") {
        current_->Font()->Name = value;
        return true;
    }
    for (const Switch& s : Switches) {
        if (property != s.property)
            continue;
        // "font-weight: bold" sets Bold and "font-weight: normal" clears it, in any case of
        // letters; another word is an error.
        const QString word = value.toLower();
        if (word != s.word && word != u"normal")
            return Fail(QStringLiteral("Expected '%1' or 'normal'").arg(QStringView(s.word)));
        (*current_->Font()).*s.attribute = word == s.word;
        return true;
    }
    // Any other property is ignored.
    return true;
}
