/*
 * Keeps the texts in a list that grows in chunks, with count_ marking the top; popping only lowers
 * the count, and the next Push overwrites the slot.
 */
#include "protocol/CStringStack.h"

#include "platform/VbError.h"

CStringStack::CStringStack() {
    Clear();
}

void CStringStack::Clear() {
    count_ = 0;
    items_ = QList<QString>(Chunk + 1);
}

void CStringStack::Push(const QString& Item) {
    // The initial 1001 slots are full when count_ is 1001; the list then grows to 2002.
    if (items_.size() <= count_)
        items_.resize(count_ + Chunk + 1);
    items_[count_++] = Item;
}

QString CStringStack::Pop(const QString& DefaultValue) {
    if (count_ == 0)
        return DefaultValue;
    return items_[--count_];
}

const QString& CStringStack::Peek() const {
    if (count_ == 0)
        throw VbError(VbError::ProgramError, "Cannot peek from empty stack.", "CStringStack");
    return items_[count_ - 1];
}
