/*
 * Runs the handler and turns a VbError or standard exception into one warning line that starts
 * with where.
 */
#include "platform/EventGuard.h"

#include "platform/VbError.h"

#include <QDebug>

void GuardEvent(const char* where, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const VbError& e) {
        // A VbError is matched first so that its number is logged too.
        qWarning().noquote() << where << ": error" << e.Number << e.Description;
    } catch (const std::exception& e) {
        qWarning().noquote() << where << ":" << e.what();
    }
}
