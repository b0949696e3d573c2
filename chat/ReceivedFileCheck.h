#pragma once

#include <QString>

// Whether a received file may be handed to the desktop's handler for
// documents. A file that could run is never opened: one with an execute
// bit, a binary or "#!" script by its first bytes, a script, a desktop entry
// or an installer by its type, or a program of the sender's system by its
// extension.
namespace ReceivedFileCheck {
bool MayOpen(const QString& path);
}
