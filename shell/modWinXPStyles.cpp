/*
 * Cuts a widget to the visible shape of its own picture by scanning a grabbed image row by row.
 */
#include "shell/modWinXPStyles.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

void modWinXPStyles::ApplyPictureRegion(QWidget* picture, int x, int y) {
    if (!picture)
        return;
    const QImage image = picture->grab().toImage();
    if (!image.valid(x, y))
        return;
    const QRgb transparent = image.pixel(x, y);
    QRegion region;
    for (int row = 0; row < image.height(); ++row) {
        int col = 0;
        while (col < image.width()) {
            // Each turn skips cut-out pixels, then takes one run: pixels 2 to 4 give start 2 and
            // width 3. A row ending in the cut-out colour leaves an empty run, which is dropped.
            while (col < image.width() && image.pixel(col, row) == transparent)
                ++col;
            const int start = col;
            while (col < image.width() && image.pixel(col, row) != transparent)
                ++col;
            if (col > start)
                region += QRect(start, row, col - start, 1);
        }
    }
    picture->setMask(region);
}
