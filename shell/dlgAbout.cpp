/*
 * Builds the box in code, lays it out in twips and ties its life to the play of the credits. The
 * constructor makes the controls and then calls Form_Load, which creates the tab strip, draws the
 * pictures and fills credits_. TabClick switches the pages and arms a one-shot timer, whose tick
 * runs PlayCredits. A close may come during that call, so closeEvent and the tick share playing_
 * and unloaded_ to settle which of them deletes the box.
 */
#include "shell/dlgAbout.h"

#include "platform/ImageList.h"
#include "platform/PictureBox.h"
#include "platform/VbTimer.h"
#include "shell/modCredits.h"
#include "shell/modWinXPStyles.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

// Design places, in twips.
constexpr QRect kLogo(240, 600, 4890, 915);
constexpr QRect kIcon(360, 1680, 480, 480);
constexpr QRect kVersionInfo(900, 1680, 2895, 255);
// The starting place only: Form_Resize moves the stage onto the tab page.
constexpr QPoint kStagePlace(4440, 240);
constexpr QPoint kText(6240, 4320);
constexpr int kAreaWidth = 8655, kAreaHeight = 615;
// Relative to the button area, not to the box.
constexpr QRect kButton(6960, 120, 1575, 375);
// The tab strip as it is made, in pixels.
constexpr QRect kTabStripPixels(8, 8, 365, 240);
// The stage of the credits, in pixels.
constexpr int kStageWidth = 330, kStageHeight = 200;

// The controls of the tab "Info" carry this tag.
constexpr const char* kTag = "tag";

// "\u" underlines an entry, "\i" sets it in italics, "\n" breaks a line.
const char* const kCreditTexts[] = {
    "\\uMitwirkende",
    "Idee und Leitung:\\nAlrik Venhaus",
    "Programmierung:\\nAlrik Venhaus\\nMerle Dasch",
    "Netzwerk und Übertragung:\\nJorin Talvik",
    "Protokoll und Verschlüsselung:\\nMerle Dasch\\nOskar Lindqvar",
    "Codeboard:\\nTiana Rosswerth",
    "Oberfläche und Grafiken:\\nSelma Korvath",
    "Community-Server:\\nJorin Talvik",
    "Test:\\nBent Oswaldi\\nLiv Marrek",
    "Dokumentation:\\nSelma Korvath",
    "\\uBesonderer Dank an",
    "Hanne Pauvel",
    "Rudger Imsel",
    "Ysolde Brannigk",
};
// Begins with a break, so these lines stand below the short version text that Form_Load puts in
// front.
constexpr const char* kClosingLines =
    "\\nein Programm der Quorvel-Gemeinschaft\\nViel Spaß beim Chatten!";

QFont Tahoma() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

// With no frame shape the line is just the filled background of a widget one pixel high, so
// autoFillBackground and the palette's Window colour are what make it visible.
QFrame* SeparatorLine(QWidget* parent, const QColor& color, int top, int width) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    line->setGeometry(0, top, width, 1);
    return line;
}

} // namespace

// The desktop keeps no themed colour under the number the outline asks for
// (12164479); read as a colour it is this one.
const QColor dlgAbout::kLogoOutline(127, 157, 185);

QString dlgAbout::VersionText() {
    return QStringLiteral("Quorvel Dovadarav %1.%2.%3")
        .arg(QVL_VERSION_MAJOR)
        .arg(QVL_VERSION_MINOR)
        .arg(QVL_VERSION_REVISION);
}

QString dlgAbout::ShortVersionText() {
    return QStringLiteral("Quorvel Dovadarav %1.%2").arg(QVL_VERSION_MAJOR).arg(QVL_VERSION_MINOR);
}

// Both twips factors are raised to at least 1 because Pixels divides by them. Form_Load comes
// last, as it needs the controls made here.
dlgAbout::dlgAbout(modCredits& credits, TwipsPerPixel twips, bool themeActive, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      credits_(credits), twips_{qMax(1, twips.X), qMax(1, twips.Y)}, themeActive_(themeActive) {
    setObjectName("dlgAbout");
    setWindowTitle(QStringLiteral("Info"));
    setModal(false);
    setFont(Tahoma());
    auto picture = [this](const QRect& place, bool info) {
        auto* box = new PictureBox(this);
        box->setGeometry(Pixels(place));
        // SetInfoControlsVisible looks for this tag; the stage and picText go without it and are
        // not switched with the Info page.
        if (info)
            box->setProperty(kTag, QStringLiteral("0"));
        return box;
    };
    picLogo = picture(kLogo, true);
    picIcon = picture(kIcon, true);
    picVersionInfo = picture(kVersionInfo, true);
    // The stage's pixels are multiplied into twips because picture() divides them again, so it
    // stays 330 by 200 pixels.
    picCredits =
        picture(QRect(kStagePlace, QSize(kStageWidth * twips_.X, kStageHeight * twips_.Y)), false);
    picCredits->SetBorder(true);
    picCredits->SetBackColor(Qt::white);
    picText = picture(QRect(kText, QSize(15, 15)), false);
    picText->SetBackColor(Qt::black);
    LoadPictures();
    tmrStartCredits = new VbTimer(this);
    tmrStartCredits->SetEnabled(false);
    tmrStartCredits->SetInterval(500);
    tmrStartCredits->OnTick([this] { tmrStartCredits_Timer(); });
    Pic_ButtonArea = new QWidget(this);
    Pic_ButtonArea->resize(Pixels(QRect(0, 0, kAreaWidth, kAreaHeight)).size());
    Cmd_Control[0] = new QPushButton(QStringLiteral("S&chließen"), Pic_ButtonArea);
    Cmd_Control[0]->setGeometry(Pixels(kButton));
    Cmd_Control[0]->setDefault(true);
    connect(Cmd_Control[0], &QPushButton::clicked, this, [this] { Cmd_Control_Click(0); });
    const int areaWidth = Pic_ButtonArea->width();
    Line1 = SeparatorLine(Pic_ButtonArea, palette().color(QPalette::Dark), 0, areaWidth);
    // At 15 twips per pixel the white line falls on row 1, directly under the dark one on row 0.
    Line2 = SeparatorLine(Pic_ButtonArea, Qt::white, qRound(15.0 / twips_.Y), areaWidth);
    Form_Load();
}

// Rounds each of the four numbers on its own: at 15 twips per pixel kVersionInfo (900, 1680, 2895,
// 255) becomes (60, 112, 193, 17).
QRect dlgAbout::Pixels(const QRect& twips) const {
    return {qRound(double(twips.x()) / twips_.X), qRound(double(twips.y()) / twips_.Y),
            qRound(double(twips.width()) / twips_.X), qRound(double(twips.height()) / twips_.Y)};
}

void dlgAbout::LoadPictures() {
    const ImageList pictures =
        ImageList::FromManifest(ImageList::InstallManifest(), "dlgAbout.Pictures",
                                {"Logo", "Online", "CreditsBackground"}, 32);
    picLogo->SetPicture(pictures.Picture("Logo").toImage());
    picIcon->SetPicture(pictures.Picture("Online").toImage());
    picIcon->SizeToPicture();
    picCredits->SetPicture(pictures.Picture("CreditsBackground").toImage());
}

void dlgAbout::Form_Load() {
    tbsInfo = std::make_unique<clsTabStrip>(twips_, static_cast<clsTabStripEvents*>(this));
    tbsInfo->Create(this, kTabStripPixels.x(), kTabStripPixels.y(), kTabStripPixels.width(),
                    kTabStripPixels.height());
    tbsInfo->SetFont(font());
    tbsInfo->AddTab(QStringLiteral("Info"));
    tbsInfo->AddTab(QStringLiteral("Credits"));
    // The pages' controls lie on the strip.
    if (tbsInfo->hwnd())
        tbsInfo->hwnd()->lower();
    modWinXPStyles::ApplyPictureRegion(picIcon, 0, 0);
    if (themeActive_) {
        picLogo->SetBorder(false);
        DrawLogoOutline();
        modWinXPStyles::ApplyPictureRegion(picLogo, 1, 1);
    } else {
        picLogo->SetBorder(true);
    }
    DrawVersion();
    modWinXPStyles::ApplyPictureRegion(picVersionInfo, 0, 0);
    // Resize events before the strip existed did nothing, so this call gives the first real
    // layout.
    Form_Resize();
    picCredits->hide();
    // credits_ belongs to the caller; if an earlier box filled the same object, its entries would
    // otherwise be listed twice.
    credits_.ClearCredits();
    for (const char* text : kCreditTexts) {
        QString entry = QString::fromUtf8(text);
        credits_.AddCredit(entry);
    }
    QString closing = ShortVersionText() + QString::fromUtf8(kClosingLines);
    credits_.AddCredit(closing);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// A one-pixel pen covers one pixel more than the width and height given: on a surface of 326 by 61
// the right line falls on column 324 and the bottom line on row 60.
void dlgAbout::DrawLogoOutline() {
    QPainter painter(&picLogo->Surface());
    painter.setPen(kLogoOutline);
    painter.drawRect(0, 0, picLogo->ScaleWidth() - 2, picLogo->ScaleHeight() - 1);
}

void dlgAbout::DrawVersion() {
    QPainter painter(&picVersionInfo->Surface());
    painter.setFont(font());
    painter.setPen(picVersionInfo->ForeColor());
    painter.drawText(picVersionInfo->Surface().rect(), Qt::AlignLeft | Qt::AlignTop, VersionText());
}

// The button area is wider than the box and aligned to its right edge, so its left part lies
// outside. With the strip at (120, 120), no borders and 15 twips per pixel, the strip is 5190 by
// 3525, areaTop is 3825, width 5430 and height 4440; areaLeft is then 5430 - 8655 = -3225, and the
// button at 6960 inside the area appears at 3735, ending 120 before the edge.
dlgAbout::Layout dlgAbout::ComputeLayout(QPoint tabStrip, int borderX, int borderY,
                                         int twipsPerPixelX) {
    const auto px = [twipsPerPixelX](int pixels) { return pixels * twipsPerPixelX; };
    Layout l;
    l.credits = QRect(tabStrip.x() + 120, tabStrip.y() + 405, px(kStageWidth), px(kStageHeight));
    l.logoWidth = px(kStageWidth);
    l.tabStrip = QRect(tabStrip, QSize(px(kStageWidth) + 240, px(kStageHeight) + 525));
    l.areaTop = l.tabStrip.y() + l.tabStrip.height() + px(12);
    l.height = kAreaHeight + l.areaTop + borderY;
    l.width = 2 * l.tabStrip.x() + l.tabStrip.width() + borderX;
    l.areaLeft = (l.width - borderX) - kAreaWidth;
    return l;
}

void dlgAbout::Form_Resize() {
    // setFixedSize below can raise a resize event that leads back here, which laying_ stops.
    // tbsInfo is null before Form_Load and again once the box is closing.
    if (laying_ || !tbsInfo)
        return;
    laying_ = true;
    const int borderX = (frameGeometry().width() - width()) * twips_.X;
    const int borderY = (frameGeometry().height() - height()) * twips_.Y;
    const Layout l =
        ComputeLayout(QPoint(int(tbsInfo->Left()), tbsInfo->Top()), borderX, borderY, twips_.X);
    picCredits->setGeometry(Pixels(l.credits));
    picLogo->resize(Pixels(QRect(0, 0, l.logoWidth, 0)).width(), picLogo->height());
    tbsInfo->Move(l.tabStrip.x(), l.tabStrip.y(), l.tabStrip.width(), l.tabStrip.height());
    Pic_ButtonArea->move(Pixels(QRect(l.areaLeft, l.areaTop, 0, 0)).topLeft());
    // ComputeLayout counts the frame's borders in, but setFixedSize takes the inner size, so they
    // come off again.
    setFixedSize(Pixels(QRect(0, 0, l.width - borderX, l.height - borderY)).size());
    laying_ = false;
}

// Only direct children tagged "0" are touched; an untagged child yields an empty text and keeps
// its state, as the button area does.
void dlgAbout::SetInfoControlsVisible(bool visible) {
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control->property(kTag).toString() == u"0")
            control->setVisible(visible);
}

void dlgAbout::TabClick(int32_t mIndex) {
    if (mIndex == 0) {
        SetInfoControlsVisible(true);
        picCredits->hide();
        credits_.StopCredits();
    } else if (mIndex == 1) {
        SetInfoControlsVisible(false);
        picCredits->show();
        picCredits->Cls();
        // The play starts at the tick 500 ms later, so this click handler returns before
        // PlayCredits takes over.
        tmrStartCredits->SetEnabled(true);
    }
}

void dlgAbout::tmrStartCredits_Timer() {
    // Switched off before the play, so that one click gives one start and no further tick arrives
    // while PlayCredits runs.
    tmrStartCredits->SetEnabled(false);
    playing_ = true;
    credits_.PlayCredits(picCredits, picText);
    playing_ = false;
    // The box was closed during the play; closeEvent left the deletion to this point.
    if (unloaded_)
        deleteLater();
}

void dlgAbout::Cmd_Control_Click(int Index) {
    if (Index == 0)
        close();
}

// QDialog answers Escape with reject(), which by itself would hide the box without this class's
// unload steps; close() sends it through closeEvent.
void dlgAbout::reject() {
    close();
}

// From here on Form_Resize returns at once, although the box itself still exists.
void dlgAbout::Form_QueryUnload() {
    tbsInfo.reset();
}

void dlgAbout::Form_Unload() {
    credits_.StopCredits();
}

// The base handler is not called, because it would call reject() and so lead back to close().
// unloaded_ makes the unload run once, however many close events come.
void dlgAbout::closeEvent(QCloseEvent* event) {
    event->accept();
    if (unloaded_)
        return;
    unloaded_ = true;
    Form_QueryUnload();
    Form_Unload();
    // A start still waiting for its tick must not play on the closed box.
    tmrStartCredits->SetEnabled(false);
    if (!playing_)
        deleteLater();
}

void dlgAbout::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}
