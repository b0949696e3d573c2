#pragma once

#include <cstdint>
#include <QList>
#include <QString>

// One community-server answer, read whole before anything of it takes
// effect: the status line is checked, the body's command lines are parsed
// into this record, and the session applies the record only when it is
// Complete. So an answer with an error line, a line that does not convert or
// a missing part changes nothing.
class ServerAnswer {
public:
    enum class Status {
        Complete,    // "200 OK", every line read, an own address (and a session id)
        NotOk,       // an HTTP status line without "200 OK"
        Unknown,     // not an HTTP answer at all
        ServerError, // an "ERR" line; ErrorDescription holds its parameters
        Incomplete,  // a line that did not convert, no own address, or no session id
        Cut,         // the connection closed before the Content-Length was read
    };

    struct Param {
        QString Name;
        QString Value;
    };
    struct User {
        QString NickName;
        QString RemoteIP;
        int32_t OnlineState = 0;
        QString LAN_IP;
    };

    // needSessionId: the answer must name a session id ("PARAM|sessid|..."),
    // as a login answer does.
    static ServerAnswer Read(const QString& response, bool needSessionId);

    // The session id the answer names; "" when it names none.
    QString SessionID() const;

    Status status = Status::Unknown;
    // The answer's first line up to and including its CR.
    QString StatusLine;
    // The "ERR" line's parameters in wire order, joined by "|".
    QString ErrorDescription;
    // The own public address of the "OK" line, dotted.
    QString OwnIP;
    // The "PARAM" and "USER" lines in the order they came.
    QList<Param> Params;
    QList<User> Users;

private:
    Status ReadBody(QString body, bool needSessionId);
    static bool IsCut(const QString& response);
};
