/*
 * Gives the router tests readable failure output for RouterInfo, a way to write files, and a small
 * HTTP server. HttpAnswer builds the bytes that a PageServer is constructed with. Each new
 * connection gets its own buffer, and once a request's head is complete it is recorded and the
 * fixed answer goes out.
 */
#pragma once

#include "router/RouterInfo.h"

#include <ostream>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

inline void PrintTo(const RouterInfo& r, std::ostream* os) {
    *os << "{Model \"" << r.Model.toStdString() << "\", IP \"" << r.IP.toStdString() << "\", URL \""
        << r.URL.toStdString() << "\", ConfigObj \"" << r.ConfigObj.toStdString() << "\"}";
}

// Replaces an existing file. False if the file can't be opened or takes fewer bytes than given.
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A router's web server on loopback: answers every request with one fixed
// answer and closes; it remembers the requests' heads. Served from the event
// loop, so while the code under test waits through the pump.
class PageServer {
public:
    explicit PageServer(QByteArray answer) : answer_(std::move(answer)) {
        // With no port given the system picks a free one, which Url() then reports.
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
    const QList<QByteArray>& Requests() const { return requests_; }

private:
    void Accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            // A request may arrive in several pieces, so the buffer must outlive a single
            // readyRead call; the lambda shares its ownership.
            auto head = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
                head->append(s->readAll());
                if (!head->contains("\r\n\r\n"))
                    return;
                requests_.append(*head);
                s->write(answer_);
                // Closes only after the pending answer has been written.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    QByteArray answer_;
    QList<QByteArray> requests_;
};

inline QByteArray HttpAnswer(const QByteArray& status, const QByteArray& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
