#include "shell/common/FormFlash.h"

#include "platform/VbTimer.h"

#include <QApplication>

void FlashForm(QWidget* window, VbTimer& timer, bool enable) {
    if (!enable) {
        timer.SetEnabled(false);
        return;
    }
    // Twice the caret blink time: one whole on-and-off cycle.
    const int cycle = QApplication::cursorFlashTime();
    timer.SetInterval(cycle > 0 ? cycle : 1000);
    QApplication::alert(window);
    timer.SetEnabled(true);
}
