/*
 * Keeps the pairs in a plain list and finds a key by linear search, which preserves the writing
 * order. Both ways of writing and the reading rely on IndexOf, so a key occurs at most once.
 */
#include "controls/PropertyBag.h"

PropertyBag::PropertyBag(std::initializer_list<QPair<QString, QVariant>> values) {
    for (const auto& [name, value] : values)
        WriteProperty(name, value);
}

qsizetype PropertyBag::IndexOf(const QString& name) const {
    for (qsizetype i = 0; i < values_.size(); ++i)
        if (values_[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const {
    const qsizetype i = IndexOf(name);
    return i < 0 ? defaultValue : values_[i].second;
}

// A rewritten key keeps its position and the spelling of its first writing.
void PropertyBag::WriteProperty(const QString& name, const QVariant& value) {
    const qsizetype i = IndexOf(name);
    if (i < 0)
        values_.append({name, value});
    else
        values_[i].second = value;
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value,
                                const QVariant& defaultValue) {
    if (value != defaultValue) {
        WriteProperty(name, value);
        return;
    }
    const qsizetype i = IndexOf(name);
    // Removal gives up the key's place: written again later, it goes to the end.
    if (i >= 0)
        values_.remove(i);
}

QStringList PropertyBag::Keys() const {
    QStringList keys;
    for (const auto& entry : values_)
        keys << entry.first;
    return keys;
}
