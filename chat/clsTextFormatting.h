#pragma once

#include <cstdint>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class ISettings;
class RichTextBox;
class modChat;

// What a chat window's formatter uses: the smiley table and the link colour,
// the setting [MessageWindow] MsgStyleNG, and the program's twips per pixel.
struct clsTextFormattingContext {
    const modChat& Chat;
    ISettings& Settings;
    int32_t TwipsPerPixelX = 15;
    int32_t TwipsPerPixelY = 15;
};

// A rendered link tag. StartPos is the 1-based position of the link text's
// first character, EndPos the 0-based index of its last one.
struct LinkRange {
    QString Url;
    int32_t StartPos = 0;
    int32_t EndPos = 0;
};

// The formatting of a chat window's text: markup tags, light markup, links
// and smileys of an appended line, pointing at links, and word completion.
// Positions are 1-based positions in the box's Text unless said otherwise.
class clsTextFormatting {
public:
    explicit clsTextFormatting(clsTextFormattingContext context);

    QString TagStartChar() const { return tagStartChar_; }
    void SetTagStartChar(const QString& value) { tagStartChar_ = value; }
    QString TagEndChar() const { return tagEndChar_; }
    void SetTagEndChar(const QString& value) { tagEndChar_ = value; }
    // The link found by the last successful IsLinkHover.
    QString SelLink() const { return selLink_; }
    const QList<LinkRange>& LinkRanges() const { return linkRanges_; }

    // Renders the tags from Start on (0 stands for 1 and is written back)
    // and removes them, then the light markup when MsgStyleNG is on.
    void TagHighLight(RichTextBox& TextObject, int32_t& Start);
    // Colours and underlines the addresses whose leading delimiter lies
    // between SearchStart and SearchEnd; the selection is kept.
    void LinkHighLight(RichTextBox& TextObject, int32_t SearchStart, int32_t SearchEnd);
    // Replaces the smiley codes from Start - 1 on (Start, lowered by one to
    // at least 1, is written back) by their pictures, and moves the link
    // ranges with the text.
    void SetSmilies(RichTextBox& TextObject, int32_t& Start);
    // True when a link lies under the point (twips, relative to the text
    // area); SelLink is then that link.
    bool IsLinkHover(const RichTextBox& TextObject, int32_t X, int32_t Y);

    // WordList is refilled: "" at 0, then the distinct words of Text that
    // begin with the fragment before the caret (CursorPos characters of
    // SearchWord), in order of their first occurrence; WordStart and WordEnd
    // bound that fragment (0-based start, end position).
    void GetWordCompletion(const QString& Text, const QString& SearchWord, int32_t CursorPos,
                           QStringList& WordList, int32_t& WordStart, int32_t& WordEnd) const;
    // The last word delimiter at or before CursorPos, 0 for none.
    int32_t GetSelWordStart(const QString& Text, int32_t CursorPos) const;

    // The address a link opens, or an empty URL when it may not be opened:
    // "www." and "www2." get "http://" in front; then only http, https and
    // ftp with a host, and mailto, pass.
    static QUrl OpenableUrl(const QString& Link);

private:
    void InitDelimiters();
    void LightMarkup(RichTextBox& box, int32_t start, int32_t end);
    bool IsLinkWord(const QString& word) const;
    QString GetWordAtPoint(const RichTextBox& box, int32_t c) const;
    int32_t GetCharFromPoint(const RichTextBox& box, int32_t X, int32_t Y) const;
    static QString GetTagParam(const QString& Params, const QString& Name, const QString& Default);
    bool IsLinkDelimiter(QChar c) const { return LinkDelimiterChars.contains(c); }
    int32_t LastWordDelimiter(const QString& text, int32_t cursorPos) const;
    // The picture of a smiley file, read once; a null image when unreadable.
    QImage Picture(const QString& fileName);

    clsTextFormattingContext context_;
    QString tagStartChar_;
    QString tagEndChar_;
    QString selLink_;
    QList<LinkRange> linkRanges_;
    QHash<QString, QImage> pictures_;

    QStringList LinkPrefixes;
    QString LinkDelimiterChars;
    QString WordDelimiters;
};
