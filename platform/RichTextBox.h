#pragma once

#include <cstdint>
#include <optional>
#include <QColor>
#include <QImage>
#include <QStringList>
#include <QTextEdit>
#include <type_traits>

struct RtfContent;

// The events of a rich-text box, raised synchronously. Key codes and shift
// states are the language's: KeyCode 65 is "A", 32 Space, 13 Enter, 17 Ctrl;
// Shift is 1 Shift + 2 Ctrl + 4 Alt. Setting KeyCode or KeyAscii to 0
// swallows the key. Button is 1 left, 2 right, 4 middle; X and Y are twips
// relative to the text area.
class RichTextBoxEvents {
public:
    virtual void Change() {}
    virtual void GotFocus() {}
    virtual void KeyDown(int16_t& /*KeyCode*/, int16_t& /*Shift*/) {}
    virtual void KeyPress(int16_t& /*KeyAscii*/) {}
    virtual void MouseDown(int16_t /*Button*/, int16_t /*Shift*/, int32_t /*X*/, int32_t /*Y*/) {}
    virtual void MouseMove(int16_t /*Button*/, int16_t /*Shift*/, int32_t /*X*/, int32_t /*Y*/) {}
    virtual void MouseUp(int16_t /*Button*/, int16_t /*Shift*/, int32_t /*X*/, int32_t /*Y*/) {}
    // Files dropped on the box; with a sink set, a drop of files inserts
    // nothing.
    virtual void OLEDragDrop(const QStringList& /*Files*/) {}

protected:
    ~RichTextBoxEvents() = default;
};

// The rich-text box of the forms, over QTextEdit.
//
// Positions are the control's: 0-based, a line break counts two (CR LF), a
// picture one. Text reads line breaks as CR LF and a picture as U+FFFC.
// Every text that enters the box through Text, SelText or the user's paste
// is plain text: markup in it is never interpreted. A line break in it (CR
// LF, a lone CR or LF, U+2028, U+2029) becomes one line break of the box;
// U+FFFC and Qt's frame marks become U+FFFD, so only InsertPicture makes a
// picture.
//
// The Sel* properties read the selection (or, with none, the insertion
// format at the caret) and answer nullopt where the selection mixes values;
// setting one formats the selection, or with none the text inserted next at
// the caret. Setting SelStart or SelLength resets that insertion format.
class RichTextBox : public QTextEdit {
public:
    explicit RichTextBox(QWidget* parent = nullptr);

    void SetEvents(RichTextBoxEvents* events) { events_ = events; }

    QString Text() const;
    // Replaces the whole content by plain text; the caret goes to 0.
    void SetText(const QString& text);
    // Length of Text, without building it.
    int32_t TextLength() const;
    // Text.mid(start, length) (length -1: to the end), read from the lines it
    // covers only.
    QString TextRange(int32_t start, int32_t length = -1) const;
    // Start and length (without its line break) of the line holding pos.
    std::pair<int32_t, int32_t> LineRange(int32_t pos) const;

    // The RTF last loaded, "" once Text has replaced it.
    QString TextRTF() const { return loadedRtf_; }
    // Loads an RTF document (read by RtfReader); a text that is not RTF is
    // loaded as plain text. The caret goes to 0.
    void SetTextRTF(const QString& rtf);

    int32_t SelStart() const;
    // Clamped to the text; the selection becomes empty.
    void SetSelStart(int32_t start);
    int32_t SelLength() const;
    // Clamped to the text; a negative length raises error 380.
    void SetSelLength(int32_t length);
    QString SelText() const;
    // Replaces the selection by plain text in the format of its first
    // character (with no selection: the insertion format); the caret ends
    // behind it.
    void SetSelText(const QString& text);

    std::optional<bool> SelBold() const;
    void SetSelBold(bool value);
    std::optional<bool> SelItalic() const;
    void SetSelItalic(bool value);
    std::optional<bool> SelUnderline() const;
    void SetSelUnderline(bool value);
    std::optional<bool> SelStrikeThru() const;
    void SetSelStrikeThru(bool value);
    // An invalid colour reads as the box's text colour.
    std::optional<QColor> SelColor() const;
    void SetSelColor(const QColor& value);
    std::optional<QString> SelFontName() const;
    void SetSelFontName(const QString& value);
    // Points.
    std::optional<double> SelFontSize() const;
    void SetSelFontSize(double points);
    // Left indent of the selected lines, in twips.
    std::optional<int32_t> SelIndent() const;
    void SetSelIndent(int32_t twips);

    // Changes between BeginUpdate and EndUpdate are laid out once, at the
    // end, and the selection they leave is shown then (a selection set inside
    // reads back at once). Calls nest.
    void BeginUpdate();
    void EndUpdate();
    class Update {
    public:
        explicit Update(RichTextBox& box) : box_(box) { box_.BeginUpdate(); }
        ~Update() { box_.EndUpdate(); }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        RichTextBox& box_;
    };

    // Replaces the selection by the picture (one position); the caret ends
    // behind it. name identifies the picture within the box.
    void InsertPicture(const QImage& picture, const QString& name);

    // Find options.
    enum : int32_t { rtfWholeWord = 2, rtfMatchCase = 4, rtfNoHighlight = 8 };
    // First position in [start, end) (end -1: the end of the text) where text
    // occurs, -1 when it does not; selects the match unless rtfNoHighlight.
    int32_t Find(const QString& text, int32_t start = 0, int32_t end = -1, int32_t options = 0);

    // Index of the character under a point of the text area (pixels); the
    // nearest one when the point lies beside the text.
    int32_t CharFromPos(QPoint point) const;

    QColor BackColor() const;
    void SetBackColor(const QColor& colour);
    // Locked: the user cannot change the text; the program still can. A
    // locked box keeps no undo steps.
    bool Locked() const { return isReadOnly(); }
    void SetLocked(bool locked);
    // Width of the text lines in twips; 0 wraps at the box's width.
    int32_t RightMargin() const { return rightMargin_; }
    void SetRightMargin(int32_t twips);
    // 0 the default pointer, 99 the box's own (a pointing hand).
    int16_t MousePointer() const { return mousePointer_; }
    void SetMousePointer(int16_t value);

    int32_t TwipsPerPixelX() const;
    int32_t TwipsPerPixelY() const;

    // Control position <-> document position.
    int DocumentPosition(int32_t pos) const;
    int32_t ControlPosition(int documentPosition) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The selection the properties work on: the widget's, or during an
    // update the one that is shown at its end.
    QTextCursor Cursor() const;
    void SetCursor(const QTextCursor& cursor);
    void ShowContent(const RtfContent& content);
    void SetSelection(int32_t start, int32_t length);
    // Formats the selection (or the insertion format) with one property.
    template <typename Setter, typename Value> void MergeProperty(Setter set, const Value& value);
    // Reads one character property over the selection.
    template <typename T, typename Read> std::optional<T> SelValue(Read read) const;
    void RaiseMouse(void (RichTextBoxEvents::*raise)(int16_t, int16_t, int32_t, int32_t),
                    QMouseEvent* event);
    QStringList DroppedFiles(const QMimeData* data) const;

    RichTextBoxEvents* events_ = nullptr;
    int updateDepth_ = 0;
    QTextCursor cursor_;
    QString loadedRtf_;
    int32_t rightMargin_ = 0;
    int16_t mousePointer_ = 0;
};
