#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// The stored properties of one control on its form: keys with values, in
// the order they were written. A form builds the bag of its design values
// and hands it to the control's ReadProperties; WriteProperties fills one.
// Keys are compared without regard to case.
class PropertyBag {
public:
    PropertyBag() = default;
    PropertyBag(std::initializer_list<QPair<QString, QVariant>> values);

    // The stored value, or defaultValue when the key is missing.
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = {}) const;
    // Stores the value whatever it is.
    void WriteProperty(const QString& name, const QVariant& value);
    // Stores the value unless it equals defaultValue (a stored one is then
    // removed): a value at its default is not kept.
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue);

    bool Contains(const QString& name) const { return IndexOf(name) >= 0; }
    // The stored keys in the order they were first written.
    QStringList Keys() const;

private:
    qsizetype IndexOf(const QString& name) const;

    QList<QPair<QString, QVariant>> values_;
};

// One persisted property of a control: its key, the member that holds it
// and its default; "always" ones are stored even at their default. A
// control lists its properties in the order it reads and writes them.
template <typename Control, typename T> struct PersistedProperty {
    const char* key;
    T Control::*member;
    T defaultValue;
    bool always = false;

    void Read(const PropertyBag& bag, Control& control) const {
        control.*member =
            bag.ReadProperty(key, QVariant::fromValue(defaultValue)).template value<T>();
    }
    void Write(PropertyBag& bag, const Control& control) const {
        if (always)
            bag.WriteProperty(key, QVariant::fromValue(control.*member));
        else
            bag.WriteProperty(key, QVariant::fromValue(control.*member),
                              QVariant::fromValue(defaultValue));
    }
};
