#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace {

const QByteArray kFront = "FRONT\n";

// The lock and the socket are trusted only in a folder that no other user
// can write: otherwise another user could hold the lock, and so stop every
// start, or answer in the first instance's place.
bool IsPrivate(const QString& folder) {
    const QFileInfo info(folder);
    const auto othersWrite = QFile::WriteGroup | QFile::WriteOther;
    return info.isDir() && info.ownerId() == getuid() && !(info.permissions() & othersWrite);
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString name)
    : folder_(QDir::cleanPath(folder)), socketPath_(folder_ + "/" + name + ".socket"),
      lock_(std::make_unique<QLockFile>(folder_ + "/" + name + ".lock")) {
    // Only a dead holder makes a lock stale, never its age.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
}

bool SingleInstance::Acquire() {
    if (!QDir(folder_).exists()) {
        QDir().mkpath(folder_);
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!IsPrivate(folder_)) {
        qWarning("single instance: %s is not private, running without the guard",
                 qPrintable(folder_));
        return true;
    }
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError)
            return false;
        // No lock can be made at all (an unwritable folder): run without the
        // guard rather than not at all.
        qWarning("single instance: cannot make a lock in %s", qPrintable(folder_));
        return true;
    }
    // The lock is ours: a socket file left there belongs to a dead instance.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::Serve);
    if (!server_->listen(socketPath_))
        qWarning("single instance: cannot listen on %s", qPrintable(socketPath_));
    return true;
}

void SingleInstance::Serve() {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // A client sends at most one short request.
            if (client->bytesAvailable() > kFront.size()) {
                client->abort();
                return;
            }
            if (!client->canReadLine())
                return;
            const QByteArray line = client->readLine();
            client->disconnectFromServer();
            if (line == kFront && onFront_)
                onFront_();
        });
    }
}

bool SingleInstance::AskFirstToFront(int maxMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(maxMs))
        return false;
    socket.write(kFront);
    const bool sent = socket.waitForBytesWritten(maxMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(maxMs);
    return sent;
}
