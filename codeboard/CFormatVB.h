#pragma once

#include "codeboard/CStyleProps.h"

#include <memory>
#include <QSet>
#include <QString>

class CStringBuilder;

// Turns Visual Basic source into one complete document, RTF (device 1) or an
// XHTML 1.0 Strict page (device 0), in which keywords, string literals and
// comments carry their own style. It knows the language only through the
// keyword list and a few lexical rules: the comment markers "'" and "Rem ",
// the double quote of string literals and the separators blank, "(", ")"
// and ",". Each line stands alone.
//
// Use: set OutputDevice and the styles, FixOptions, then Parse any number
// of times. Style changes show only after the next FixOptions.
class CFormatVB {
public:
    static constexpr int DeviceXhtml = 0;
    static constexpr int DeviceRtf = 1;

    CFormatVB();

    int OutputDevice() const { return outputDevice_; }
    void SetOutputDevice(int device) { outputDevice_ = device; }
    const QString& KeywordList() const { return keywordList_; }
    // A term is a keyword when the list holds it with "|" directly before and
    // after it.
    void SetKeywordList(const QString& list);

    // The style objects themselves.
    const std::shared_ptr<CStyleProps>& Style_Normal() const { return styleNormal_; }
    const std::shared_ptr<CStyleProps>& Style_Keywords() const { return styleKeywords_; }
    const std::shared_ptr<CStyleProps>& Style_String() const { return styleString_; }
    const std::shared_ptr<CStyleProps>& Style_Comments() const { return styleComments_; }

    // Builds the template and the switches for the device now set, from the
    // styles as they are now; for another device it builds nothing. Enables
    // Parse.
    void FixOptions();
    // Disables Parse and gives the instance four new default styles; the
    // template stays until the next FixOptions.
    void LooseOptions();
    // The finished document; "" for empty code, an empty keyword list or
    // before FixOptions.
    QString Parse(const QString& Code) const;

private:
    void LoadKeywords();
    void NewStyles();
    void AppendLine(CStringBuilder& out, const QString& line) const;
    void AppendCode(CStringBuilder& out, const QString& piece) const;
    void AppendString(CStringBuilder& out, const QString& contents, bool closed) const;
    QString HighlightKeywords(const QString& piece) const;
    void BuildHtmlTemplate();
    void BuildRtfTemplate();

    int outputDevice_ = DeviceXhtml;
    QString keywordList_;
    // The entries of keywordList_, for the look-up.
    QSet<QString> keywords_;
    bool fixed_ = false;
    // The document with the placeholder "%CODE_INCLUDE%".
    QString template_;
    std::shared_ptr<CStyleProps> styleNormal_;
    std::shared_ptr<CStyleProps> styleKeywords_;
    std::shared_ptr<CStyleProps> styleString_;
    std::shared_ptr<CStyleProps> styleComments_;
    // Put before a keyword, a string literal and a comment; SwitchNormal after
    // each of them.
    QString switchKeyword_;
    QString switchString_;
    QString switchComment_;
    QString switchNormal_;
};
