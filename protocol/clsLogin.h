#pragma once

#include "platform/winsock.h"
#include "socketwindow/clsSocketWindow.h"

#include <cstdint>
#include <QByteArray>

class clsLoginData;
class ISocket;
class modWinsock;
class Pump;

// One community-server exchange on its own TCP connection: to the server
// ([Server] Host, port 80 unless the host names one) or to the HTTP proxy,
// the request of the record, then the answer read until the server closes
// the connection (at most kMaxAnswer bytes, kAnswerWaitMs). Made for one
// clsLogin_SendData and released after it.
class clsLogin : public clsSocketWindowEvents {
public:
    static constexpr int kConnectWaitMs = 40000;
    static constexpr int kAnswerWaitMs = 20000;
    static constexpr qsizetype kMaxAnswer = 1024 * 1024;
    static constexpr int32_t kProgramError = -2147221504;

    // What the exchange uses of the program.
    struct Context {
        Pump& pump;
        ::modWinsock& modWinsock;
    };

    explicit clsLogin(const Context& context);
    ~clsLogin();

    clsLogin(const clsLogin&) = delete;
    clsLogin& operator=(const clsLogin&) = delete;

    // The log target; only its SocketLog is called.
    void clsLogin_SetReferenz(ISocket* objClassRef) { logTarget_ = objClassRef; }
    // True when an answer arrived (then in the record's Response); on every
    // failure the record's SetError is called and false answered.
    bool clsLogin_SendData(clsLoginData& DataContainer);

    void SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) override;

private:
    bool Fail(clsLoginData& data, const QString& logText, int32_t level, int32_t number,
              const QString& description);
    void Close();
    void Log(const QString& text, int32_t level);
    void OnRead();
    QString ErrorText(int32_t error) const;

    Context ctx_;
    Winsock& ws_;
    ISocket* logTarget_ = nullptr;
    clsSocketWindow SocketWindow;
    int32_t hWnd_ = 0;
    SOCKET socket_ = INVALID_SOCKET;
    QByteArray answer_;
    bool closed_ = false;
    bool tooLong_ = false;
    bool error_ = false;
    bool connected_ = false;
    int32_t message_ = 0;
    int32_t errorCode_ = 0;
};
