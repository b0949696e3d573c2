#pragma once

#include "platform/VbError.h"

#include <QHash>
#include <QString>
#include <vector>

// The language's Collection: items in the order they were added, reached by
// a 1-based index or by a key compared without case. Keys are optional.
// Errors as the language raises them: a key used twice 457, a missing key 5,
// an index out of range 9.
template <typename T> class KeyedCollection {
public:
    static constexpr long DuplicateKey = 457;
    static constexpr long SubscriptOutOfRange = 9;

    int Count() const { return int(entries_.size()); }

    // before: the 1-based index the new item takes; 0 adds at the end.
    void Add(T item, const QString& key = {}, int before = 0) {
        if (!key.isEmpty() && Contains(key))
            throw VbError(
                DuplicateKey,
                "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet");
        if (before < 0 || before > Count())
            throw VbError(SubscriptOutOfRange, "Index außerhalb des gültigen Bereichs");
        const size_t at = before == 0 ? entries_.size() : size_t(before - 1);
        entries_.insert(entries_.begin() + at, Entry{key, std::move(item)});
        Reindex();
    }

    bool Contains(const QString& key) const { return index_.contains(Fold(key)); }

    T& Item(const QString& key) { return entries_[Position(key)].item; }
    const T& Item(const QString& key) const { return entries_[Position(key)].item; }
    T& Item(int index) { return entries_[Position(index)].item; }
    const T& Item(int index) const { return entries_[Position(index)].item; }
    // The key the item was added with, "" for none.
    QString KeyAt(int index) const { return entries_[Position(index)].key; }

    void Remove(const QString& key) { Erase(Position(key)); }
    void Remove(int index) { Erase(Position(index)); }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

    std::vector<T> Items() const {
        std::vector<T> items;
        for (const Entry& e : entries_)
            items.push_back(e.item);
        return items;
    }

private:
    struct Entry {
        QString key;
        T item;
    };

    static QString Fold(const QString& key) { return key.toCaseFolded(); }

    size_t Position(const QString& key) const {
        const auto it = index_.constFind(Fold(key));
        if (key.isEmpty() || it == index_.cend())
            throw VbError(VbError::InvalidCall,
                          "Ungültiger Prozeduraufruf oder ungültiges Argument");
        return *it;
    }
    size_t Position(int index) const {
        if (index < 1 || index > Count())
            throw VbError(SubscriptOutOfRange, "Index außerhalb des gültigen Bereichs");
        return size_t(index - 1);
    }
    void Erase(size_t at) {
        entries_.erase(entries_.begin() + at);
        Reindex();
    }
    void Reindex() {
        index_.clear();
        for (size_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].key.isEmpty())
                index_.insert(Fold(entries_[i].key), i);
    }

    std::vector<Entry> entries_;
    QHash<QString, size_t> index_;
};
