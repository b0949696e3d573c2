#pragma once

#include "platform/KeyedCollection.h"

#include <QString>
#include <vector>

// The extra declarations of a highlighting style: texts such as a CSS
// property and its value (without the closing ";"), kept in the order they
// were added, each under a key compared without case. Only the XHTML page of
// the highlighter writes them.
class CExtStyleProps {
public:
    // Appends the text under the key and returns it; a key already present
    // raises the collection's error 457 and changes nothing.
    QString Add(const QString& StyleDescription, const QString& Key);
    // A missing key raises error 5.
    void Remove(const QString& Key);
    QString Item(const QString& Key) const;
    // Replaces the entry of the key, or adds it; either way it goes to the end.
    void SetItem(const QString& Key, const QString& StyleDescription);
    int Count() const { return entries_.Count(); }
    // The texts in the collection's order.
    std::vector<QString> NewEnum() const { return entries_.Items(); }

private:
    KeyedCollection<QString> entries_;
};
