#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <sys/socket.h>

// The Windows Sockets calls the program makes, on non-blocking POSIX TCP/IPv4
// sockets. A socket handle is an increasing number, never reused in the
// process and never the descriptor itself. Socket options, levels and address
// structures are the POSIX ones; results and error numbers are Winsock's.
//
// Notifications (WSAAsyncSelect) are posted as window messages (see
// MessageWindow) whose wParam is the handle and whose lParam carries the
// network event in the low word and the Winsock error in the high word. They
// follow Winsock's rules: FD_READ once until the next recv, FD_ACCEPT once
// until the next accept, FD_CONNECT once with the result of the connect,
// FD_WRITE when a socket is connected or accepted, when a registration asks
// for it on a connected socket and after a send that would block, FD_CLOSE
// once and only after all data was read (with 10054 after a reset).
// A registration re-evaluates every condition it names.

using SOCKET = int32_t;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int SD_BOTH = SHUT_RDWR;

constexpr int32_t FD_READ = 1;
constexpr int32_t FD_WRITE = 2;
constexpr int32_t FD_OOB = 4;
constexpr int32_t FD_ACCEPT = 8;
constexpr int32_t FD_CONNECT = 16;
constexpr int32_t FD_CLOSE = 32;

constexpr int32_t WSAEINTR = 10004;
constexpr int32_t WSAEACCES = 10013;
constexpr int32_t WSAEFAULT = 10014;
constexpr int32_t WSAEINVAL = 10022;
constexpr int32_t WSAEMFILE = 10024;
constexpr int32_t WSAEWOULDBLOCK = 10035;
constexpr int32_t WSAEALREADY = 10037;
constexpr int32_t WSAENOTSOCK = 10038;
constexpr int32_t WSAEADDRINUSE = 10048;
constexpr int32_t WSAEADDRNOTAVAIL = 10049;
constexpr int32_t WSAENETUNREACH = 10051;
constexpr int32_t WSAECONNABORTED = 10053;
constexpr int32_t WSAECONNRESET = 10054;
constexpr int32_t WSAEISCONN = 10056;
constexpr int32_t WSAENOTCONN = 10057;
constexpr int32_t WSAETIMEDOUT = 10060;
constexpr int32_t WSAECONNREFUSED = 10061;
constexpr int32_t WSAEHOSTUNREACH = 10065;
constexpr int32_t WSASYSCALLFAILURE = 10107;
constexpr int32_t WSAHOST_NOT_FOUND = 11001;
constexpr int32_t WSATRY_AGAIN = 11002;
constexpr int32_t WSANO_RECOVERY = 11003;
constexpr int32_t WSANO_DATA = 11004;

// The Winsock number for an errno value; WSASYSCALLFAILURE for one Winsock
// has no counterpart of.
int32_t WSAErrorFromErrno(int err);
// The Winsock number for a getaddrinfo result.
int32_t WSAErrorFromLookup(int eaiError);

constexpr int32_t WSAGETSELECTEVENT(int32_t lParam) {
    return lParam & 0xFFFF;
}
constexpr int32_t WSAGETSELECTERROR(int32_t lParam) {
    return (lParam >> 16) & 0xFFFF;
}
constexpr int32_t WSAMAKESELECTREPLY(int32_t event, int32_t error) {
    return (event & 0xFFFF) | (error << 16);
}

// What gethostbyname answers: the IPv4 addresses in network order.
struct HostEntry {
    QString h_name;
    int h_length = 4;
    QList<uint32_t> h_addr_list;
};

// The socket library as one program instance sees it: the socket table is
// shared by the process, the last error and the test seams are the instance's.
class Winsock {
public:
    // Test seams, dotted IPv4 text, empty for none. ListenAddress replaces
    // INADDR_ANY in bind; BindAddress is the local address of every outgoing
    // connection. In-process tests give each member its own 127.0.0.x.
    QString ListenAddress;
    QString BindAddress;

    SOCKET socket(int af, int type, int protocol);
    // Sets SO_REUSEADDR first: a listener must be able to bind its port again
    // while connections accepted by an earlier listener still linger.
    int bind(SOCKET s, const sockaddr_in& name);
    // A backlog of SOMAXCONN is the system's own limit (net.core.somaxconn).
    int listen(SOCKET s, int backlog);
    // The new socket inherits the listener's registration and is due an
    // FD_WRITE.
    SOCKET accept(SOCKET s, sockaddr_in* addr = nullptr);
    // Always asynchronous: SOCKET_ERROR with WSAEWOULDBLOCK when the attempt
    // started; the result comes as FD_CONNECT.
    int connect(SOCKET s, const sockaddr_in& name);
    int send(SOCKET s, const char* buf, int len, int flags = 0);
    int send(SOCKET s, const QByteArray& data, int flags = 0);
    int recv(SOCKET s, char* buf, int len, int flags = 0);
    int shutdown(SOCKET s, int how);
    int closesocket(SOCKET s);
    int getsockname(SOCKET s, sockaddr_in& name);
    int getpeername(SOCKET s, sockaddr_in& name);
    int setsockopt(SOCKET s, int level, int optname, int value);
    int getsockopt(SOCKET s, int level, int optname, int& value);
    std::optional<HostEntry> gethostbyname(const QString& name);
    static uint32_t inet_addr(const QString& cp);
    static QString inet_ntoa(uint32_t in);
    // lEvent 0 cancels the registration; hWnd is a MessageWindow handle.
    int WSAAsyncSelect(SOCKET s, int32_t hWnd, int32_t wMsg, int32_t lEvent);
    int32_t WSAGetLastError() const { return lastError_; }

private:
    int Fail(int32_t error);
    int FailErrno();
    int AddressOf(SOCKET s, sockaddr_in& name, int (*call)(int, sockaddr*, socklen_t*));

    int32_t lastError_ = 0;
};
