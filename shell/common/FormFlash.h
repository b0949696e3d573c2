#pragma once

class QWidget;
class VbTimer;

// Caption flashing (modMain.FlashForm): on sets the window's flash timer to
// one caret blink cycle, flashes once and starts the timer; off stops it.
// The timer's tick flashes again while the window is inactive.
void FlashForm(QWidget* window, VbTimer& timer, bool enable);
