/*
 * Holds independent helpers for library exports, version tests, 16-bit halves, colours and
 * widgets. Colours travel as numbers with red in the lowest byte: TranslateColor produces them,
 * looking system colours up in the application's palette, and ColorOfRef makes a QColor of one.
 * The version text and one Fusion style are kept after their first use.
 */
#include "shell/common/modCommon.h"

#include "platform/VbError.h"

#include <QApplication>
#include <QLibrary>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

bool modCommon::IsFunctionExported(const QString& functionName, const QString& libraryName) {
    QLibrary library(libraryName);
    if (!library.load())
        return false;
    // Qt counts loads: unload only drops our own reference.
    const bool found = library.resolve(functionName.toLatin1().constData()) != nullptr;
    library.unload();
    return found;
}

QString modCommon::GetComCtlVersion() {
    return QStringLiteral("6.0.0");
}

bool modCommon::IsComCtlVersion(const QString& version) {
    static const QString cached = GetComCtlVersion();
    // Compares as text, character by character: "5.81.0" gives true, "6.1.0" false.
    return cached >= version;
}

int32_t modCommon::MakeLong(int32_t low, int32_t high) {
    // Both halves are signed, so a negative low part takes from the high one: low -1 and high 1
    // give 65535. Only the lower bound needs a test, as the largest result, 32767 * 65536 + 32767,
    // still fits into 32 bits.
    const int64_t value = int64_t(int16_t(high)) * 65536 + int16_t(low);
    if (value < INT32_MIN)
        throw VbError(VbError::Overflow, "Überlauf");
    return int32_t(value);
}

void modCommon::SplitLong(int16_t& low, int16_t& high, int32_t value) {
    // Splits the bit pattern, so a half can come out negative: 65535 gives low -1 and high 0.
    low = int16_t(uint32_t(value) & 0xFFFF);
    high = int16_t(uint32_t(value) >> 16);
}

namespace {

// The system colour indices of the desktop and their palette roles.
bool SystemRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
    using P = QPalette;
    struct Map {
        P::ColorGroup group;
        P::ColorRole role;
    };
    // The position in the table is the index, so an entry must not be moved or left out.
    static const Map kRoles[] = {
        {P::Active, P::Mid},               // 0 scroll bar
        {P::Active, P::Window},            // 1 desktop
        {P::Active, P::Highlight},         // 2 active caption
        {P::Inactive, P::Highlight},       // 3 inactive caption
        {P::Active, P::Window},            // 4 menu
        {P::Active, P::Base},              // 5 window
        {P::Active, P::Shadow},            // 6 window frame
        {P::Active, P::WindowText},        // 7 menu text
        {P::Active, P::Text},              // 8 window text
        {P::Active, P::HighlightedText},   // 9 caption text
        {P::Active, P::Mid},               // 10 active border
        {P::Inactive, P::Mid},             // 11 inactive border
        {P::Active, P::Dark},              // 12 application workspace
        {P::Active, P::Highlight},         // 13 highlight
        {P::Active, P::HighlightedText},   // 14 highlight text
        {P::Active, P::Button},            // 15 button face
        {P::Active, P::Dark},              // 16 button shadow
        {P::Disabled, P::Text},            // 17 grey text
        {P::Active, P::ButtonText},        // 18 button text
        {P::Inactive, P::HighlightedText}, // 19 inactive caption text
        {P::Active, P::Light},             // 20 button highlight
        {P::Active, P::Shadow},            // 21 3D dark shadow
        {P::Active, P::Midlight},          // 22 3D light
        {P::Active, P::ToolTipText},       // 23 info text
        {P::Active, P::ToolTipBase},       // 24 info background
    };
    if (index < 0 || index >= int(std::size(kRoles)))
        return false;
    group = kRoles[index].group;
    role = kRoles[index].role;
    return true;
}

} // namespace

int32_t modCommon::TranslateColor(int64_t color, int /*palette*/) {
    constexpr int32_t kFailed = 65535;
    const uint32_t value = uint32_t(color);
    // Takes both the signed and the unsigned form of a 32-bit value: -2147483643 and 2147483653
    // are both 0x80000005.
    if (color < INT32_MIN || color > UINT32_MAX)
        return kFailed;
    // The top byte chooses: 0 and 1 keep the lower 24 bits as the colour, 0x80 makes them a system
    // colour index. So 0x80000005 is index 5, the active Base role.
    switch (value >> 24) {
    case 0x00:
    case 0x01:
        return int32_t(value & 0x00FFFFFF);
    case 0x80: {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        if (!SystemRole(int(value & 0x00FFFFFF), group, role))
            return kFailed;
        const QColor c = QApplication::palette().color(group, role);
        // Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
        return int32_t(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
    default:
        return kFailed;
    }
}

QColor modCommon::ColorOfRef(int32_t colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

QWidget* modCommon::GetTopParent(QWidget* window) {
    // Climbs past window borders too: for a button in a dialog that has a parent, the result is
    // the outermost parent, not the dialog. Null gives null.
    while (window && window->parentWidget())
        window = window->parentWidget();
    return window;
}

void modCommon::SetVisualStyle(QWidget* window, bool enable) {
    if (!window)
        return;
    // QWidget::setStyle takes no ownership, so one style serves all widgets and belongs to the
    // application object. The QPointer turns null when the style is deleted, and the next call
    // that needs it makes a new one.
    static QPointer<QStyle> fusion;
    if (enable) {
        // Without a style of its own the widget follows the application's again.
        window->setStyle(nullptr);
        return;
    }
    if (!fusion) {
        fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        if (fusion)
            fusion->setParent(qApp);
    }
    if (fusion)
        window->setStyle(fusion);
}
