#pragma once

#include <cstdint>
#include <functional>
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The small dialog in which the user enters the message that goes with a new
// own state, or reads another member's state message. Shown not modal; it
// ends with either button. Places in twips.
class dlgStateMessage : public QDialog {
    Q_OBJECT
public:
    // "&Ok" of an input dialog: the new state, then the entered message.
    using Confirm = std::function<void(int32_t newState, const QString& message)>;

    dlgStateMessage(int twipsPerPixelX, int twipsPerPixelY, Confirm confirm);

    void SetNewState(int32_t state) { newState_ = state; }
    int32_t NewState() const { return newState_; }
    void SetDescription(const QString& text);
    void SetStateMessage(const QString& text);
    void SetInputMessage(bool input);
    bool InputMessage() const { return input_; }

    QLabel* lblDescription = nullptr;
    QPlainTextEdit* rtbStateMessage = nullptr;
    QWidget* Pic_ButtonArea = nullptr;
    QPushButton* Cmd_Control[2] = {nullptr, nullptr};
    QFrame* Line1 = nullptr;

    void Cmd_Control_Click(int Index);

    // Height and width of the dialog and the button area's left and top,
    // in twips, for the border sizes given.
    struct Layout {
        int width, height, areaLeft, areaTop;
    };
    static Layout ComputeLayout(int borderX, int borderY, int twipsPerPixelY);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Resize();

    int tppX_, tppY_;
    Confirm confirm_;
    int32_t newState_ = 0;
    bool input_ = false;
    bool laying_ = false;
};
