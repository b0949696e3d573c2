#pragma once

#include <deque>
#include <functional>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A community server stand-in on 127.0.0.5 for the session tests: each
// request gets the next scripted answer (the fallback when none is left),
// written in parts 20 ms apart after the answer's delay, then the
// connection is closed unless the answer keeps it open. The requests are
// kept; onRequest runs when one has come in, before it is answered.
class ScriptedServer {
public:
    struct Answer {
        QList<QByteArray> parts;
        bool close = true;
        int delayMs = 0;
    };

    ScriptedServer() {
        server_.listen(QHostAddress(QStringLiteral("127.0.0.5")), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* c = server_.nextPendingConnection())
                Serve(c);
        });
    }

    QString Host() const { return "127.0.0.5:" + QString::number(server_.serverPort()); }
    void Script(Answer answer) { answers_.push_back(std::move(answer)); }
    // The request line's query of request i ("cmd=login&user=...").
    QByteArray Query(qsizetype i) const {
        const QByteArray line = requests.value(i).split('\r').value(0);
        const qsizetype start = line.indexOf('?') + 1;
        return start > 0 ? line.mid(start, line.lastIndexOf(' ') - start) : QByteArray();
    }

    QList<QByteArray> requests;
    Answer fallback;
    std::function<void(const QByteArray& request)> onRequest;

private:
    void Serve(QTcpSocket* c) {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
        QObject::connect(c, &QTcpSocket::readyRead, c, [this, c, received] {
            if (received->contains("\r\n\r\n"))
                return;
            *received += c->readAll();
            if (!received->contains("\r\n\r\n"))
                return;
            requests << *received;
            Answer a = fallback;
            if (!answers_.empty()) {
                a = answers_.front();
                answers_.pop_front();
            }
            if (onRequest)
                onRequest(*received);
            for (int i = 0; i < a.parts.size(); ++i)
                QTimer::singleShot(a.delayMs + 20 * i, c,
                                   [c, part = a.parts[i]] { c->write(part); });
            if (a.close)
                QTimer::singleShot(a.delayMs + 20 * int(a.parts.size()), c, [c] {
                    c->flush();
                    c->disconnectFromHost();
                });
        });
    }

    QTcpServer server_;
    std::deque<Answer> answers_;
};
