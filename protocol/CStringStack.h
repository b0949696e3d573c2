#pragma once

#include <QList>
#include <QString>

// Last-in first-out stack of texts: the parameters of one command line.
class CStringStack {
public:
    CStringStack();

    void Clear();
    void Push(const QString& Item);
    // The top item, or DefaultValue when the stack is empty.
    QString Pop(const QString& DefaultValue);
    // The top item; raises the program error on an empty stack.
    const QString& Peek() const;
    int Count() const { return count_; }
    CStringStack Clone() const { return *this; }

private:
    static constexpr int Chunk = 1000;
    QList<QString> items_; // slots 0 .. size-1; only the first count_ are held
    int count_ = 0;
};
