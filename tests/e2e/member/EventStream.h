#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

// The harness's events: each one JSON object on one line of the output,
// {"seq": N, "t": ms since the start, "event": name, ...fields}, flushed at
// once. The events not yet taken by a wait are kept (at most kKept, the
// oldest dropped first), so that a wait also finds an event written before
// it was asked for.
class EventStream {
public:
    static constexpr size_t kKept = 10000;
    using Fields = std::map<QString, QString>;

    explicit EventStream(FILE* out);

    void Emit(const QString& name, QJsonObject fields = {});

    // The first kept event of that name whose fields have those values (as
    // text); it and every event before it are no longer kept.
    std::optional<QJsonObject> Take(const QString& name, const Fields& fields);

    // Called after each event is written.
    std::function<void()> OnEvent;

    // An event's field as text: strings as they stand, numbers in decimal,
    // true and false.
    static QString Text(const QJsonValue& value);

private:
    FILE* out_;
    QElapsedTimer started_;
    qint64 seq_ = 0;
    std::deque<QJsonObject> kept_;
};
