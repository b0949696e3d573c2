#include "shell/common/CStringBuilder.h"

void CStringBuilder::CreateBuffer(int size) {
    buffer_ = QString(size, u' ');
    capacity_ = 2 * size;
    position_ = 1;
}

void CStringBuilder::Append(const QString& text) {
    const int next = position_ + 2 * int(text.size());
    // "Less than" (not "less than next - 1"): a text that would exactly fill
    // the buffer grows it too.
    if (capacity_ < next) {
        buffer_ += QString(next, u' ');
        capacity_ = 2 * int(buffer_.size());
    }
    buffer_.replace(Length(), text.size(), text);
    position_ = next;
}

void CStringBuilder::AppendLine(const QString& text) {
    Append(text);
    Append(QStringLiteral("\r\n"));
}
