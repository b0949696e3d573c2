#pragma once

#include "codeboard/CExtStyleProps.h"
#include "platform/StdFont.h"

#include <cstdint>
#include <memory>

// One highlighting style: a font, a text and a background colour, and extra
// declarations. A new style is "Courier New", 10 points, black on white.
class CStyleProps {
public:
    CStyleProps() { SetDefaults(); }

    // The font object itself: changing its attributes changes the style.
    const std::shared_ptr<StdFont>& Font() const { return font_; }
    void SetFont(std::shared_ptr<StdFont> font) { font_ = std::move(font); }

    // OLE colours, &HBBGGRR (red in the lowest byte).
    int32_t ForeColor() const { return foreColor_; }
    void SetForeColor(int32_t color) { foreColor_ = color; }
    int32_t BackColor() const { return backColor_; }
    void SetBackColor(int32_t color) { backColor_ = color; }

    CExtStyleProps& Extended() { return extended_; }
    const CExtStyleProps& Extended() const { return extended_; }

private:
    void SetDefaults();

    std::shared_ptr<StdFont> font_ = std::make_shared<StdFont>();
    int32_t foreColor_ = 0;
    int32_t backColor_ = 0;
    CExtStyleProps extended_;
};
