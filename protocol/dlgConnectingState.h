#pragma once

#include "platform/ImageList.h"
#include "platform/VbTimer.h"

#include <cstdint>
#include <QDialog>
#include <QString>

class IConnectionBuilder;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

// The numbers of one key agreement, kept between its steps: the prime p, the
// base g, this side's secret exponent and public value, the peer's public
// value and the agreed number k (the last two only on the answering side).
struct KeyExchangeRecord {
    int32_t p = 0;
    int32_t g = 0;
    int32_t Secret = 0;
    int32_t OwnValue = 0;
    int32_t PeerValue = 0;
    int32_t k = 0;
    bool operator==(const KeyExchangeRecord&) const = default;
};

// The progress window of one connection attempt (or of an incoming key
// exchange): the attempt's clock (its 100 ms timer drives the builder's
// step for its nick), a working animation, the debug lines of the attempt
// and, after 60 s, the cancel button. Places and sizes are in twips.
class dlgConnectingState : public QDialog {
    Q_OBJECT
public:
    static constexpr int ExtendedHeight = 4380;

    dlgConnectingState(IConnectionBuilder& builder, int twipsPerPixelX, int twipsPerPixelY,
                       QWidget* owner = nullptr);
    ~dlgConnectingState() override;

    KeyExchangeRecord KeyExchangeValues() const { return keyExchange_; }
    void SetKeyExchangeValues(const KeyExchangeRecord& values) { keyExchange_ = values; }
    void SetMessage(const QString& text);
    QString Message() const { return message_; }
    QString RemoteIP;
    QString ChatNick;
    // The key of the builder's collection; the lower-cased nick by default.
    QString Key;
    void AddDebugMsg(const QString& text);

    QLabel* Pic_WorkingAnimation = nullptr;
    ImageList Iml_Animation;
    QLabel* Lbl_Message = nullptr;
    QPushButton* cmdExtender = nullptr;
    QFrame* Line1 = nullptr;
    QListWidget* lstDebug = nullptr;
    QPushButton* cmdCancel = nullptr;
    VbTimer Tmr_Animation;
    VbTimer tmrConnectingTimer;
    VbTimer Tmr_TimeOut;

    // "q" while collapsed, "p" while extended (the symbol font's arrowheads).
    QString ExtenderCaption() const { return extenderCaption_; }
    // The key of the picture the animation shows.
    QString AnimationFrame() const { return frame_; }

    // The window's places, in twips.
    struct Layout {
        int width, height;
        int extenderLeft, extenderTop;
        int cancelLeft;
        int debugWidth;
    };
    // frameX and frameY: outer minus inner size; extraHeight 0 or 4380.
    static Layout ComputeLayout(int frameX, int frameY, int extraHeight, int twipsPerPixelX);

    void cmdExtender_Click();
    void cmdCancel_Click();
    void Tmr_Animation_Timer();
    void tmrConnectingTimer_Timer();
    void Tmr_TimeOut_Timer();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    void ShowFrame(const QString& key);

    IConnectionBuilder& builder_;
    int tppX_, tppY_;
    QString message_;
    KeyExchangeRecord keyExchange_;
    int extraHeight_ = 0;
    int timeOutTicks_ = 0;
    // The animation's tag: the number of the frame last shown.
    int frameNumber_ = 1;
    QString extenderCaption_ = QStringLiteral("q");
    QString frame_;
    bool laying_ = false;
    // The builder's step of the attempt runs; a deletion asked for
    // meanwhile is kept for its end.
    bool ticking_ = false;
    bool deleteAfterTick_ = false;
};
