#pragma once

// A Debian tinyproxy started for one test on a loopback address, with its own
// configuration in a temporary folder; stopped when the object goes.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

class TinyProxy {
public:
    TinyProxy(const QString& address, uint16_t port, const QStringList& extra = {}) {
        const QString program = QStandardPaths::findExecutable("tinyproxy");
        if (program.isEmpty() || !dir_.isValid())
            return;
        QStringList conf{"Port " + QString::number(port),
                         "Listen " + address,
                         "Timeout 10",
                         "MaxClients 20",
                         "LogLevel Critical",
                         "LogFile \"" + dir_.filePath("tinyproxy.log") + "\"",
                         "PidFile \"" + dir_.filePath("tinyproxy.pid") + "\""};
        conf << extra;
        QFile file(dir_.filePath("tinyproxy.conf"));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write((conf.join('\n') + '\n').toUtf8());
        file.close();
        process_.start(program, {"-d", "-c", file.fileName()});
        if (!process_.waitForStarted(5000))
            return;
        // Ready once it accepts a connection; bounded to five seconds.
        for (int i = 0; i < 50 && !running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(address, port);
            running = probe.waitForConnected(100);
            if (!running)
                process_.waitForFinished(100);
        }
    }
    ~TinyProxy() {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    bool running = false;

private:
    QTemporaryDir dir_;
    QProcess process_;
};
