#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <QObject>
#include <QSocketNotifier>

// Turns the termination signals into a call on the event loop: the handler
// only writes the signal number to a pipe, read here by a notifier. One
// watcher per process (signal dispositions are per process).
class UnixSignals : public QObject {
    Q_OBJECT
public:
    UnixSignals(std::initializer_list<int> sigs, std::function<void(int)> handler);
    ~UnixSignals() override;

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> handler_;
    std::vector<int> signals_;
};
