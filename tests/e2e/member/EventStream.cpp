/*
 * Writes each event as one compact JSON line, keeps a copy for later searches and then calls
 * OnEvent, so a listener that calls Take already finds the new event.
 */
#include "tests/e2e/member/EventStream.h"

#include <QJsonDocument>

EventStream::EventStream(FILE* out) : out_(out) {
    started_.start();
}

void EventStream::Emit(const QString& name, QJsonObject fields) {
    // These three replace any field of the same name that the caller passed.
    fields.insert("seq", ++seq_);
    fields.insert("t", started_.elapsed());
    fields.insert("event", name);
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), out_);
    std::fflush(out_);
    kept_.push_back(fields);
    if (kept_.size() > kKept)
        kept_.pop_front();
    if (OnEvent)
        OnEvent();
}

QString EventStream::Text(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

std::optional<QJsonObject> EventStream::Take(const QString& name, const Fields& fields) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if ((*it)["event"].toString() != name)
            continue;
        bool matches = true;
        // A missing field never matches, not even an empty wanted value, which Text alone would
        // accept.
        for (const auto& [key, value] : fields)
            matches = matches && it->contains(key) && Text((*it)[key]) == value;
        if (!matches)
            continue;
        const QJsonObject found = *it;
        // Dropping the earlier events too keeps waits in order: after a match on seq 7, no later
        // Take returns seq 5.
        kept_.erase(kept_.begin(), it + 1);
        return found;
    }
    return std::nullopt;
}
