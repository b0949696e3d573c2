/*
 * Writes the starting values into the style's existing font object.
 */
#include "codeboard/CStyleProps.h"

void CStyleProps::SetDefaults() {
    font_->Name = QStringLiteral("Courier New");
    font_->Size = 10;
    foreColor_ = 0;
    backColor_ = 0xFFFFFF;
}
