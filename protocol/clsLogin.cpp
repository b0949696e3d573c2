/*
 * Carries out one HTTP request and answer as a sequence of steps over an event-driven socket.
 * clsLogin_SendData starts each step and then waits in the pump, while the socket window passes
 * events to SocketQuery, which sets the flags the waits look at and gathers the answer through
 * OnRead. The steps depend on their order: the connect event supplies the local address that the
 * request needs. A failing step ends in Fail, which records the error and closes the socket. The
 * flags and the answer buffer are never reset, so a second exchange needs a new object.
 */
#include "protocol/clsLogin.h"

#include "platform/ansi.h"
#include "platform/MessageWindow.h"
#include "platform/Pump.h"
#include "protocol/clsLoginData.h"
#include "transport/ISocket.h"
#include "transport/modWinsock.h"

#include <arpa/inet.h>

namespace {
constexpr int kWaitStepMs = 100;
constexpr uint16_t kServerPort = 80;
constexpr int kReadChunk = 64 * 1024;
} // namespace

clsLogin::clsLogin(const Context& context)
    : ctx_(context), ws_(context.modWinsock.Sockets), SocketWindow(*this) {
    // A window that could not be made is not reported here: hWnd_ stays 0 and clsLogin_SendData
    // turns that into an error. The message number must be registered and let through the filter
    // before WSAAsyncSelect names it.
    hWnd_ = SocketWindow.CreateWindowAndHook();
    message_ = MessageWindow::RegisterMessage(QStringLiteral("QVLM.Login"));
    SocketWindow.AddMSGFilter(message_);
}

clsLogin::~clsLogin() {
    // With the target gone first, Log does nothing during the teardown. The socket is closed
    // before the window that receives its events goes away.
    logTarget_ = nullptr;
    Close();
    SocketWindow.DestroyAndUnhook();
}

void clsLogin::Log(const QString& text, int32_t level) {
    if (logTarget_)
        logTarget_->SocketLog(text, -1, level);
}

QString clsLogin::ErrorText(int32_t error) const {
    return modWinsock::GetErrorDescription(error);
}

void clsLogin::Close() {
    if (socket_ == INVALID_SOCKET)
        return;
    ws_.shutdown(socket_, SD_BOTH);
    // The member is already INVALID_SOCKET when closesocket runs, so a repeated Close returns at
    // once and a late event of the old socket no longer matches in SocketQuery.
    ws_.closesocket(std::exchange(socket_, INVALID_SOCKET));
}

// The callers build the texts from the error code before this runs, so the Close at the end cannot
// change what is reported. An empty logText skips the log, and the constant false lets a caller
// return the call itself.
bool clsLogin::Fail(clsLoginData& data, const QString& logText, int32_t level, int32_t number,
                    const QString& description) {
    if (!logText.isEmpty())
        Log(logText, level);
    data.SetError(number, description);
    Close();
    return false;
}

bool clsLogin::clsLogin_SendData(clsLoginData& DataContainer) {
    modWinsock& mod = ctx_.modWinsock;
    socket_ = ws_.socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ == INVALID_SOCKET) {
        const int32_t e = ws_.WSAGetLastError();
        return Fail(DataContainer, "Login, Can't Create Socket " + ErrorText(e), 5, e,
                    "Can't Create Socket, " + ErrorText(e));
    }

    // With a proxy the connection goes to the proxy's host and port, and the server appears only
    // in the request text.
    QString host = mod.ServerHost;
    uint16_t port = kServerPort;
    if (mod.ProxyEnabled) {
        host = mod.ProxyServer;
        port = mod.ProxyPort;
    } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
        // "server:8080" gives host "server" and port 8080. With "server:99999" or "server:abc" the
        // part after the colon is dropped as well, but the port stays 80.
        bool ok = false;
        const uint value = host.mid(colon + 1).toUInt(&ok);
        if (ok && value > 0 && value <= 0xFFFF)
            port = uint16_t(value);
        host.truncate(colon);
    }
    int32_t lookupError = 0;
    const uint32_t address = mod.ResolveHost(host, lookupError);
    if (address == INADDR_NONE)
        return Fail(
            DataContainer, "Login, Can't Resolve Hostname " + host + ", " + ErrorText(lookupError),
            4, lookupError, "Can't resolve hostname '" + host + "'\r\n" + ErrorText(lookupError));

    if (hWnd_ != 0)
        Log(QStringLiteral("Login, Socketwindow is exsist!"), 2);
    else
        return Fail(DataContainer, QStringLiteral("Login, Socketwindow Hwnd is NULL!!"), 4,
                    kProgramError, QStringLiteral("Kann Window nicht erstellen!"));
    // This has to precede connect: it makes the socket non-blocking, so that connect returns at
    // once and its outcome arrives as FD_CONNECT.
    if (ws_.WSAAsyncSelect(socket_, hWnd_, message_, FD_CONNECT) == SOCKET_ERROR) {
        const int32_t e = ws_.WSAGetLastError();
        return Fail(DataContainer, "Login, SocketConnect can't Set NonBlockingMode " + ErrorText(e),
                    5, e, ErrorText(e));
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    // WSAEWOULDBLOCK is the normal result here and means that the connection is still being made.
    if (ws_.connect(socket_, target) == SOCKET_ERROR && ws_.WSAGetLastError() != WSAEWOULDBLOCK) {
        const int32_t e = ws_.WSAGetLastError();
        return Fail(DataContainer, "Login Connect, " + ErrorText(e), 5, e, ErrorText(e));
    }

    // SocketQuery sets one of the two flags while the pump runs. If neither comes in time, error_
    // is set with errorCode_ still 0, which is reported below as WSAETIMEDOUT.
    if (!ctx_.pump.WaitUntil([this] { return connected_ || error_; }, kConnectWaitMs, kWaitStepMs))
        error_ = true;
    if (error_) {
        const int32_t e = errorCode_ != 0 ? errorCode_ : WSAETIMEDOUT;
        return Fail(DataContainer, "Login, Connection faild: " + ErrorText(e), 5, e, ErrorText(e));
    }
    // The new event mask replaces the one for FD_CONNECT; from here on the read and close events
    // drive the exchange.
    if (ws_.WSAAsyncSelect(socket_, hWnd_, message_, FD_READ | FD_WRITE | FD_CLOSE) ==
        SOCKET_ERROR) {
        const int32_t e = ws_.WSAGetLastError();
        return Fail(DataContainer, "Login, SendData can't set NonBlockingMode " + ErrorText(e), 5,
                    e, ErrorText(e));
    }

    // LocalLanIP was filled in by the connect event, so it can be copied only after the wait.
    // IsDataOK refuses a login without it, which is why the check comes this late.
    DataContainer.LanIP = mod.LocalLanIP;
    if (!DataContainer.IsDataOK())
        return Fail(DataContainer, QString(), 0, kProgramError,
                    QStringLiteral("Logindaten sind unvollständig"));
    // Passes ServerHost with its port, not the shortened host used for the lookup.
    const QByteArray request =
        ansi::ToBytes(DataContainer.GetHTTPHeader(mod.ServerHost, mod.ProxyEnabled));
    if (ws_.send(socket_, request) == SOCKET_ERROR && ws_.WSAGetLastError() != WSAEWOULDBLOCK) {
        const int32_t e = ws_.WSAGetLastError();
        return Fail(DataContainer, "Login, SendData faild " + ErrorText(e), 5, e, ErrorText(e));
    }

    // The server's close marks the end of the answer. The result of the wait is not looked at:
    // after kAnswerWaitMs, whatever has arrived counts as the answer, and an empty buffer is a
    // failure.
    ctx_.pump.WaitUntil([this] { return closed_ || tooLong_; }, kAnswerWaitMs, kWaitStepMs);
    if (tooLong_)
        return Fail(DataContainer, QStringLiteral("Login, answer longer than 1 MiB"), 3,
                    kProgramError, QStringLiteral("Can't recive the response message."));
    if (answer_.isEmpty()) {
        Log("Login, Wait for RecivedData faild " + ErrorText(ws_.WSAGetLastError()), 3);
        // An error code left by a socket event takes precedence; without one the general
        // kProgramError is reported.
        return Fail(DataContainer, QString(), 0, errorCode_ != 0 ? errorCode_ : kProgramError,
                    errorCode_ != 0 ? ErrorText(errorCode_)
                                    : QStringLiteral("Can't recive the response message."));
    }
    if (!closed_)
        Log(QStringLiteral("Login, server did not close the connection in time"), 3);
    DataContainer.Response = ansi::FromBytes(answer_);
    Close();
    return true;
}

void clsLogin::OnRead() {
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    const int n = ws_.recv(socket_, chunk.data(), int(chunk.size()));
    if (n <= 0)
        return;
    // A chunk that would pass the limit is dropped whole: 1,000,000 bytes held plus 50,000 new
    // ones exceed 1,048,576. Exactly 1 MiB still fits.
    if (answer_.size() + n > kMaxAnswer) {
        tooLong_ = true;
        return;
    }
    answer_.append(chunk.constData(), n);
}

// Runs inside the pump's waits. lngSocket is handed back as 0 for every event, even for one that
// belongs to another socket and is otherwise ignored.
void clsLogin::SocketQuery(int32_t& lngSocket, int32_t& lngEventID, int32_t& lngError) {
    const SOCKET s = lngSocket;
    lngSocket = 0;
    if (s != socket_ || socket_ == INVALID_SOCKET)
        return;
    if (lngError != 0) {
        // During the connect wait this ends the wait. Later the code is merely kept, and is used
        // if no answer arrives.
        error_ = true;
        errorCode_ = lngError;
    }
    switch (lngEventID) {
    case FD_READ:
        Log(QStringLiteral("Login, FD_Read Event"), 0);
        OnRead();
        break;
    case FD_CONNECT: {
        Log(QStringLiteral("Login, FD_Connect Event"), 0);
        // The local end of this connection becomes the LAN address sent with the login.
        sockaddr_in local{};
        ws_.getsockname(socket_, local);
        ctx_.modWinsock.LocalLanIP = modWinsock::IPToString(local.sin_addr.s_addr);
        if (lngError == 0) {
            // A size still 0 after the call leaves the former SendBufferSize in place.
            int32_t size = 0;
            ws_.getsockopt(socket_, SOL_SOCKET, SO_SNDBUF, size);
            if (size > 0)
                ctx_.modWinsock.SendBufferSize = size;
            connected_ = true;
        }
        break;
    }
    case FD_WRITE:
        Log(QStringLiteral("Login, FD_Write Event"), 0);
        break;
    case FD_CLOSE:
        Log(QStringLiteral("Login, FD_Close Event"), 0);
        closed_ = true;
        break;
    default:
        break;
    }
}
