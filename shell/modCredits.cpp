/*
 * Plays a list of text entries as an animation: two half-transparent copies of each entry slide
 * together from both sides, rest in the middle and fade out. PlayCredits runs the whole list in
 * one call and keeps the program responsive by handling events after each frame. SlideIn leaves
 * the drawn surface and its resting place behind for FadeOut, so the two must run in this order.
 * Clearing CreditsRunning during those events ends the play after the current frame.
 */
#include "shell/modCredits.h"

#include "platform/Clock.h"
#include "platform/PictureBox.h"
#include "platform/Pump.h"
#include "platform/vb.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr Qt::Alignment kCentredLines = Qt::AlignHCenter | Qt::AlignTop;

// The text as drawn: a CR LF line break is one line break.
QString DrawnText(const QString& text) {
    QString drawn = text;
    return drawn.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

// Entry 0 is a blank placeholder, as PlayCredits starts at 1; the list must keep it or its first
// text is not shown.
void modCredits::ClearCredits() {
    CreditEntries = QStringList{QString()};
}

// Turns the two typed characters backslash and n into a line break, and does so in the caller's
// own string.
void modCredits::AddCredit(QString& text) {
    text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    CreditEntries << text;
}

// Only one leading marker is read: "\iText" gives "Text" in italics, while a second marker would
// stay in the text.
modCredits::Styled modCredits::StyleOf(const QString& entry) {
    Styled styled{entry};
    if (entry.startsWith(QLatin1String("\\u")))
        styled.underline = true;
    else if (entry.startsWith(QLatin1String("\\i")))
        styled.italic = true;
    if (styled.underline || styled.italic)
        styled.text = entry.mid(2);
    return styled;
}

// At least two seconds, plus one for each 200 characters: 100 characters give 2.5 seconds.
double modCredits::ShowSeconds(const QString& text) {
    return vb::Round(text.size() / 200.0, 1) + 2;
}

// Full opacity comes after two seconds, the shortest showing time; one second gives 127.5, rounded
// to 128.
int modCredits::SlideAlpha(double elapsed) {
    return int(qBound(0.0, vb::RoundHalfEven(elapsed * 127.5), 255.0));
}

// Half the stage width is covered in 0.4 seconds: a width of 400 moves at 500 pixels per second
// and stops at 200.
double modCredits::SlideOffset(int stageWidth, double elapsed) {
    return qMin(vb::RoundHalfEven(stageWidth / 0.4 / 2 * elapsed), stageWidth / 2.0);
}

// Falls to 0 within one second; half a second gives 128.
int modCredits::FadeAlpha(double elapsed) {
    return int(qMax(0.0, vb::RoundHalfEven(255 - elapsed * 255)));
}

QPoint modCredits::RestingPlace(QSize stage, QSize surface) {
    return {int(vb::RoundHalfEven(stage.width() / 2.0 - surface.width() / 2.0)),
            int(vb::RoundHalfEven(stage.height() / 2.0 - surface.height() / 2.0))};
}

void modCredits::BlendPicture(int x, int y, PictureBox& stage, const PictureBox& surface,
                              int alpha) {
    QPainter painter(&stage.Surface());
    painter.setOpacity(qBound(0, alpha, 255) / 255.0);
    painter.drawImage(x, y, surface.Surface());
}

double modCredits::Elapsed(qint64 startMs) const {
    return (clock_.SteadyMs() - startMs) / 1000.0;
}

void modCredits::PlayCredits(PictureBox* stage, PictureBox* surface) {
    // Events are handled during the play, so a second call can arrive while the first still runs.
    if (CreditsRunning)
        return;
    CreditsRunning = true;
    const Picture stageAlive(stage), surfaceAlive(surface);
    if (stage && surface) {
        QFont font(QStringLiteral("Tahoma"));
        // Ten points as pixels: 13 at 96 dpi.
        font.setPixelSize(qRound(10 * surface->logicalDpiY() / 72.0));
        font.setBold(true);
        surface->setFont(font);
        surface->SetForeColor(QColor(50, 90, 150));
    }
    // A copy: an entry added while the list plays waits for the next play.
    const QStringList entries = CreditEntries;
    for (qsizetype i = 1; i < entries.size() && stageAlive && surfaceAlive; ++i)
        if (!SlideIn(stageAlive, surfaceAlive, StyleOf(entries[i])) ||
            !FadeOut(stageAlive, surfaceAlive))
            break;
    CreditsRunning = false;
}

void modCredits::DrawEntry(PictureBox& stage, PictureBox& surface, const QString& text) const {
    // The background is taken from the resting place, wherever the copy is then blended in.
    surface.Surface() = stage.Surface().copy(QRect(rest_, surface.Surface().size()));
    QPainter painter(&surface.Surface());
    painter.setFont(surface.font());
    painter.setPen(surface.ForeColor());
    painter.drawText(surface.Surface().rect(), kCentredLines, DrawnText(text));
}

bool modCredits::SlideIn(const Picture& stage, const Picture& surface, const Styled& entry) {
    QFont font = surface->font();
    font.setUnderline(entry.underline);
    font.setItalic(entry.italic);
    surface->setFont(font);
    // The empty rectangle sets no width limit, so lines break only where the text does.
    const QSize measured =
        QFontMetrics(font)
            .boundingRect(QRect(0, 0, 0, 0), kCentredLines, DrawnText(entry.text))
            .size();
    surface->SetInnerSize(measured.width() + 1, measured.height() + 2);
    surface->Cls();
    const int width = stage->ScaleWidth();
    rest_ = RestingPlace(stage->Surface().size(), surface->Surface().size());
    const double seconds = ShowSeconds(entry.text);
    const qint64 start = clock_.SteadyMs();
    for (double elapsed = 0; elapsed < seconds; elapsed = Elapsed(start)) {
        const int alpha = SlideAlpha(elapsed);
        const double offset = SlideOffset(width, elapsed);
        stage->Cls();
        // The copies start half a stage width to either side of the resting place and meet there
        // once the offset reaches its limit. The surface is drawn anew for the second, since the
        // first blend has changed the stage it copies from.
        for (double x : {rest_.x() - width / 2.0 + offset, rest_.x() + width / 2.0 - offset}) {
            DrawEntry(*stage, *surface, entry.text);
            BlendPicture(vb::CLng(x), rest_.y(), *stage, *surface, alpha);
        }
        if (!ShowFrame(stage, surface))
            return false;
    }
    return true;
}

// Uses the surface as the last frame of SlideIn left it and only lowers its opacity over a cleared
// stage.
bool modCredits::FadeOut(const Picture& stage, const Picture& surface) {
    const qint64 start = clock_.SteadyMs();
    for (double elapsed = 0; elapsed < kFadeSeconds; elapsed = Elapsed(start)) {
        stage->Cls();
        BlendPicture(rest_.x(), rest_.y(), *stage, *surface, FadeAlpha(elapsed));
        if (!ShowFrame(stage, surface))
            return false;
    }
    return true;
}

bool modCredits::ShowFrame(const Picture& stage, const Picture& surface) {
    stage->update();
    pump_.DoEvents();
    pump_.Sleep(1);
    // Tested after the events, because these may have stopped the play or destroyed either box;
    // the callers must not touch the boxes after false.
    return CreditsRunning && stage && surface;
}
