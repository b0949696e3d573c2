#pragma once

#include <cstdint>
#include <QColor>
#include <QString>

class QWidget;

// Probes of the platform and small conversions. On this platform the
// controls are Qt's, which offer what the version 6 common controls offered,
// always draw with the desktop's style, and always take Unicode text.
class modCommon {
public:
    // Whether the shared library exports the function (loaded and released
    // again when it was not loaded); false when it cannot be loaded.
    static bool IsFunctionExported(const QString& functionName, const QString& libraryName);
    // The version of the controls as "major.minor.build".
    static QString GetComCtlVersion();
    // The controls' version text compared as text with version.
    static bool IsComCtlVersion(const QString& version);
    // high * 65536 + low, both as signed 16-bit numbers; error 6 (overflow)
    // below the 32-bit range (high -32768 with a negative low).
    static int32_t MakeLong(int32_t low, int32_t high);
    static void SplitLong(int16_t& low, int16_t& high, int32_t value);
    // An OLE colour as a colour reference (0x00BBGGRR): a system colour
    // (0x80000000 + index) by the desktop palette's matching role, a palette
    // entry (0x01000000 + index) or a plain reference as it is; 65535 for
    // anything else.
    static int32_t TranslateColor(int64_t color, int palette = 0);
    // A colour reference (0x00BBGGRR) as Qt's colour.
    static QColor ColorOfRef(int32_t colorRef);
    // The outermost parent of a window; the window itself without one.
    static QWidget* GetTopParent(QWidget* window);
    // false: the window is drawn with Qt's own Fusion style instead of the
    // desktop's; true: with the desktop's again.
    static void SetVisualStyle(QWidget* window, bool enable);
    static bool ThemeActive() { return true; }
    static bool IsWinNT() { return true; }
};
