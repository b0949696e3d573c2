#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// The open windows of the program, in the order they were loaded, each with
// its form name and the program instance it belongs to. One registry per
// process; a window leaves it when it is destroyed or removed.
class FormRegistry {
public:
    static FormRegistry& Instance();

    void Add(QWidget* form, const QString& name, const void* owner);
    void Remove(QWidget* form);

    // The owner's open windows in load order.
    QList<QPointer<QWidget>> Forms(const void* owner) const;
    // True when an open window of the owner has exactly that name (case counts).
    bool IsLoaded(const QString& name, const void* owner) const;

private:
    struct Entry {
        QPointer<QWidget> form;
        QString name;
        const void* owner;
    };
    void Prune();

    QList<Entry> entries_;
};
