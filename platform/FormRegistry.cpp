/*
 * Keeps the open windows as a flat list of guarded pointers. Qt nulls a QPointer when its widget
 * dies, so readers skip null entries, and Add and Remove sweep them out.
 */
#include "platform/FormRegistry.h"

FormRegistry& FormRegistry::Instance() {
    static FormRegistry registry;
    return registry;
}

void FormRegistry::Add(QWidget* form, const QString& name, const void* owner) {
    Prune();
    // A window added a second time keeps its first name, owner and place in the order.
    for (const Entry& e : entries_)
        if (e.form == form)
            return;
    entries_.append({form, name, owner});
}

void FormRegistry::Remove(QWidget* form) {
    entries_.removeIf([form](const Entry& e) { return e.form == form || e.form.isNull(); });
}

void FormRegistry::Prune() {
    entries_.removeIf([](const Entry& e) { return e.form.isNull(); });
}

QList<QPointer<QWidget>> FormRegistry::Forms(const void* owner) const {
    QList<QPointer<QWidget>> forms;
    for (const Entry& e : entries_)
        if (e.owner == owner && !e.form.isNull())
            forms.append(e.form);
    // The guarded pointers let a caller close windows while walking this copy, even if one closing
    // destroys another.
    return forms;
}

bool FormRegistry::IsLoaded(const QString& name, const void* owner) const {
    for (const Entry& e : entries_)
        if (e.owner == owner && !e.form.isNull() && e.name == name)
            return true;
    return false;
}
