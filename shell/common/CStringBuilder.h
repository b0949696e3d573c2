#pragma once

#include <QString>

// A growable text buffer that appends without copying what is already in it.
// Sizes are counted in bytes, two per character; position is the 1-based
// byte position where the next text goes.
class CStringBuilder {
public:
    CStringBuilder() { CreateBuffer(500); }

    // Characters appended so far.
    int Length() const { return (position_ - 1) / 2; }
    QString ToString() const { return buffer_.left(Length()); }
    // Starts over with room for size characters.
    void CreateBuffer(int size);
    void Append(const QString& text);
    void AppendLine(const QString& text);

    int Capacity() const { return capacity_; }

private:
    QString buffer_;
    int capacity_ = 0;
    int position_ = 1;
};
