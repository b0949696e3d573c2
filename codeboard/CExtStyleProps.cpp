/*
 * Keeps style declarations by forwarding to a keyed collection.
 */
#include "codeboard/CExtStyleProps.h"

QString CExtStyleProps::Add(const QString& StyleDescription, const QString& Key) {
    entries_.Add(StyleDescription, Key);
    return StyleDescription;
}

void CExtStyleProps::Remove(const QString& Key) {
    entries_.Remove(Key);
}

QString CExtStyleProps::Item(const QString& Key) const {
    return entries_.Item(Key);
}

void CExtStyleProps::SetItem(const QString& Key, const QString& StyleDescription) {
    // Remove raises an error for a missing key and Add for a present one, hence the check and this
    // order.
    if (entries_.Contains(Key))
        entries_.Remove(Key);
    entries_.Add(StyleDescription, Key);
}
