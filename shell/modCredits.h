#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class Clock;
class PictureBox;
class Pump;

// The credits list and its player: each entry slides in from both sides of
// the stage while it fades in, rests for a time that grows with its length
// and fades out. Places and sizes in pixels, times in seconds.
class modCredits {
public:
    modCredits(Clock& clock, Pump& pump) : clock_(clock), pump_(pump) {}

    // Element 0 stays empty; the entries start at element 1.
    QStringList CreditEntries{QString()};
    // True while a play runs.
    bool CreditsRunning = false;

    void ClearCredits();
    // Appends text with every "\n" made a line break (CR LF); the caller's
    // text becomes the converted one.
    void AddCredit(QString& text);
    // Plays the whole list on the stage, drawing each entry on the work
    // surface first; returns when it has been played or was stopped. A play
    // that is already running makes a second call return at once.
    void PlayCredits(PictureBox* stage, PictureBox* surface);
    // A running play notices it within one frame.
    void StopCredits() { CreditsRunning = false; }
    // The whole work surface onto the stage at (x, y), mixed with the
    // constant alpha 0..255.
    static void BlendPicture(int x, int y, PictureBox& stage, const PictureBox& surface, int alpha);

    // An entry's text without its style marker ("\u" underlined, "\i"
    // italic), and the style.
    struct Styled {
        QString text;
        bool underline = false;
        bool italic = false;
    };
    static Styled StyleOf(const QString& entry);
    // How long an entry slides in and rests: its characters (a line break
    // counts two) / 200, rounded to one decimal, plus 2.
    static double ShowSeconds(const QString& text);
    // The sliding halves' alpha, full after 2 s.
    static int SlideAlpha(double elapsed);
    // How far each half has come from its side; they meet after 0.4 s.
    static double SlideOffset(int stageWidth, double elapsed);
    static int FadeAlpha(double elapsed);
    static QPoint RestingPlace(QSize stage, QSize surface);
    static constexpr double kFadeSeconds = 1.0;

private:
    using Picture = QPointer<PictureBox>;
    // Each returns false when the play was stopped or a picture went away.
    bool SlideIn(const Picture& stage, const Picture& surface, const Styled& entry);
    bool FadeOut(const Picture& stage, const Picture& surface);
    // Lets pending events run between two frames.
    bool ShowFrame(const Picture& stage, const Picture& surface);
    // The stage's pixels under the resting place, with the text on them.
    void DrawEntry(PictureBox& stage, PictureBox& surface, const QString& text) const;
    double Elapsed(qint64 startMs) const;

    Clock& clock_;
    Pump& pump_;
    QPoint rest_;
};
