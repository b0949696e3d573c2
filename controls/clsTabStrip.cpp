/*
 * Puts a tab bar into a parent window and turns its selection changes into parent messages, which
 * come back through a hook on that parent. A change runs from QTabBar::currentChanged to
 * NotifySelectionChange, which sends WM_NOTIFY to the parent; the hook hands it to Before, and
 * Before raises TabClick. The index stored there is the one later Paint events carry. The size and
 * position calls take twips and all go through Move, while Create takes pixels.
 */
#include "controls/clsTabStrip.h"

#include "hooklib/HookEventFilter.h"
#include "hooklib/WindowProc.h"
#include "platform/EventGuard.h"
#include "platform/vb.h"

#include <QTabBar>

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv does.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    // The product is formed in 64 bits so that it cannot overflow before the division. Half the
    // divisor is added away from zero: 8 points at 96 dpi give (768 + 36) / 72 = 11 pixels, where
    // plain division would give 10.
    const int64_t product = int64_t(a) * b;
    const int64_t half = c / 2;
    return int32_t(product >= 0 ? (product + half) / c : (product - half) / c);
}

// Twips to pixels, -1 for a value to keep.
int ToPixels(int32_t twips, int32_t perPixel, int keep) {
    return twips == -1 ? keep : int(vb::CLng(double(twips) / perPixel));
}

} // namespace

clsTabStrip::clsTabStrip(TwipsPerPixel twips, clsTabStripEvents* events)
    : twips_(twips), events_(events), cSubClassing(this) {}

clsTabStrip::~clsTabStrip() {
    cSubClassing.DestroyHook();
    delete tabs_;
}

void clsTabStrip::Create(QWidget* lngParent, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
    delete tabs_;
    parent_ = lngParent;
    if (!lngParent)
        return;
    tabs_ = new QTabBar(lngParent);
    tabs_->setGeometry(X, Y, std::max(0, Width), std::max(0, Height));
    tabs_->setExpanding(false);
    // The tab bar is also the connection's context object, so the connection ends with it when
    // Create replaces it.
    QObject::connect(tabs_, &QTabBar::currentChanged, tabs_, [this] {
        if (!inserting_)
            GuardEvent("clsTabStrip", [this] { NotifySelectionChange(); });
    });
    tabs_->show();
    cSubClassing.CreateHook(lngParent);
    for (WM_CONST message : {WM_PAINT, WM_NOTIFY, WM_CTLCOLORSTATIC})
        cSubClassing.AddMessage(message);
}

void clsTabStrip::NotifySelectionChange() {
    if (!parent_)
        return;
    NMHDR header;
    header.hwndFrom = HookEventFilter::HandleOf(tabs_);
    header.idFrom = kChildId;
    header.code = TCN_SELCHANGE;
    // The header lives on this stack frame and travels as a pointer, so the message has to be sent
    // and handled before this returns; it could not be posted.
    WindowProc::SendMessage(HookEventFilter::HandleOf(parent_), WM_NOTIFY, WPARAM(kChildId),
                            reinterpret_cast<LPARAM>(&header));
}

int32_t clsTabStrip::AddTab(const QString& Text, int32_t Index, int32_t /*hIcon*/) {
    if (!tabs_)
        return -1;
    if (Index == -1)
        Index = tabs_->count();
    // The first tab put into an empty QTabBar becomes current at once and emits currentChanged
    // from inside insertTab. The flag keeps that from reaching the parent as a click.
    inserting_ = true;
    const int32_t at = tabs_->insertTab(Index, Text);
    inserting_ = false;
    return at;
}

int32_t clsTabStrip::Tabs() const {
    return tabs_ ? tabs_->count() : 0;
}

void clsTabStrip::SetFont(const QFont& font) {
    font_ = font;
    if (!tabs_)
        return;
    QFont made(font.family());
    const int32_t pixels = MulDiv(vb::CLng(font.pointSizeF()), tabs_->logicalDpiY(), 72);
    // A font sized in pixels has a point size of -1, which ends up negative here; the captions
    // then keep the default size.
    if (pixels > 0)
        made.setPixelSize(pixels);
    tabs_->setFont(made);
}

void clsTabStrip::Move(int32_t lngLeft, int32_t lngTop, int32_t lngWidth, int32_t lngHeight) {
    if (!tabs_)
        return;
    // Kept values are taken in pixels from the present geometry, so they do not pass through twips
    // and pick up rounding.
    const QRect now = tabs_->geometry();
    tabs_->setGeometry(ToPixels(lngLeft, twips_.X, now.x()), ToPixels(lngTop, twips_.Y, now.y()),
                       std::max(0, ToPixels(lngWidth, twips_.X, now.width())),
                       std::max(0, ToPixels(lngHeight, twips_.Y, now.height())));
}

int32_t clsTabStrip::Height() const {
    return tabs_ ? tabs_->height() * twips_.Y : 0;
}

int32_t clsTabStrip::Width() const {
    return tabs_ ? tabs_->width() * twips_.X : 0;
}

float clsTabStrip::Left() const {
    return tabs_ ? float(tabs_->x() * twips_.X) : 0.0f;
}

int32_t clsTabStrip::Top() const {
    return tabs_ ? tabs_->y() * twips_.Y : 0;
}

void clsTabStrip::SetTop(int32_t lngTop) {
    Move(-1, lngTop, -1, -1);
}

void clsTabStrip::SetWidth(int32_t lngWidth) {
    Move(-1, -1, lngWidth, -1);
}

void clsTabStrip::SetHeight(int32_t lngHeight) {
    Move(-1, -1, -1, lngHeight);
}

void clsTabStrip::Before(WM_CONST& uMsg, WPARAM& wParam, LPARAM& lParam, LRESULT& lngReturnValue) {
    switch (uMsg) {
    case WM_PAINT:
        if (events_)
            events_->Paint(lastIndex_);
        return;
    case WM_NOTIFY:
        if (lParam == 0 || NmHdrAt(lParam).code != TCN_SELCHANGE)
            return;
        // Stored before TabClick is raised, so a repaint that the handler sets off already reports
        // the new tab.
        lastIndex_ = tabs_ ? tabs_->currentIndex() : -1;
        lngReturnValue = 1;
        if (events_)
            events_->TabClick(lastIndex_);
        return;
    default:
        if (events_)
            events_->ForwardMsg(uMsg, wParam, lParam, lngReturnValue);
    }
}
