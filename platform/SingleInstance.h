#pragma once

#include <functional>
#include <memory>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

// One running program per user: a lock file and a local socket in the
// runtime folder. The first start holds the lock and listens; a later start
// fails to take the lock and asks the first one to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and the socket lie (the runtime folder).
    explicit SingleInstance(QString folder, QString name = "quorvel-dovadarav");
    ~SingleInstance() override;

    // True when this is the first instance; it then listens for later starts.
    // Also true when no lock can be made in the folder at all.
    bool Acquire();
    // Asks the running instance to come to the front; true when it was told.
    bool AskFirstToFront(int maxMs = 2000);
    // Called in the first instance when a later start asks for the front.
    void OnFront(std::function<void()> fn) { onFront_ = std::move(fn); }

private:
    void Serve();

    QString folder_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onFront_;
};
