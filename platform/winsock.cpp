#include "platform/winsock.h"

#include "platform/MessageWindow.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <netdb.h>
#include <netinet/tcp.h>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <sys/epoll.h>
#include <unistd.h>

int32_t WSAErrorFromErrno(int err) {
    switch (err) {
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return WSAECONNABORTED;
    // Linux reports a send to a connection the peer has ended as EPIPE,
    // Winsock as a reset.
    case EPIPE:
    case ECONNRESET:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSASYSCALLFAILURE;
    }
}

int32_t WSAErrorFromLookup(int eaiError) {
    switch (eaiError) {
    case 0:
        return 0;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return WSANO_DATA;
#endif
    case EAI_SYSTEM:
        return WSAErrorFromErrno(errno);
    default:
        return WSAHOST_NOT_FOUND;
    }
}

namespace {

class Table;
Table& Sockets();

enum class State { Fresh, Listening, Connecting, Connected, Failed };

// One socket of the process table. Readiness is one-shot: a socket is armed
// only for what can produce an event nobody has been told of yet, and every
// report disarms it until Update arms it again.
struct Entry {
    int fd = -1;
    State state = State::Fresh;
    int32_t hwnd = 0;
    int32_t msg = 0;
    int32_t mask = 0;
    bool readEnabled = true;  // FD_READ / FD_ACCEPT may be posted (recv, accept)
    bool dataWaiting = false; // data is there; nothing to tell until recv
    bool writeDue = false;    // FD_WRITE owed once writable
    bool connectDue = false;  // FD_CONNECT owed with connectError
    int32_t connectError = 0;
    bool closeDue = false; // FD_CLOSE owed with closeError
    int32_t closeError = 0;
    bool closeReported = false;
    bool watched = false; // the descriptor is in the epoll set
    uint32_t armed = 0;   // EPOLLIN / EPOLLOUT the epoll set reports next
};

// The readiness conditions as poll() reports them to a read or a write
// notifier: a hang-up or an error wakes a reader, an error a writer.
constexpr uint32_t kReadable = EPOLLIN | EPOLLHUP | EPOLLERR;
constexpr uint32_t kWritable = EPOLLOUT | EPOLLERR;
// Reports taken from the epoll set per activation of its notifier; the rest
// wait for the next round of the event loop, which the notifier (level-
// triggered on the epoll descriptor) starts at once.
constexpr int kBatch = 64;
constexpr int kBatchesPerActivation = 16;

// All sockets of the process share one epoll set, and the event loop watches
// only its descriptor: the loop's cost per wake-up does not grow with the
// number of open sockets. A report carries the handle, never the descriptor,
// so one for a socket closed meanwhile finds nothing even if its descriptor
// number is in use again.
class Table {
public:
    Table() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
        if (epoll_ < 0)
            qWarning("winsock: no epoll set (%s): no socket notifications", strerror(errno));
    }

    SOCKET Add(int fd, State state) {
        // Sockets may be made before the application object: its constructor
        // starts watching them (and at once if it exists).
        if (!watchOnStartUp_) {
            watchOnStartUp_ = true;
            qAddPreRoutine([] { Sockets().Watch(); });
        }
        auto e = std::make_unique<Entry>();
        e->fd = fd;
        e->state = state;
        const SOCKET s = next_++;
        entries_.emplace(s, std::move(e));
        return s;
    }

    Entry* Find(SOCKET s) {
        auto it = entries_.find(s);
        return it == entries_.end() ? nullptr : it->second.get();
    }

    void Remove(SOCKET s) {
        auto it = entries_.find(s);
        if (it == entries_.end())
            return;
        std::unique_ptr<Entry> e = std::move(it->second);
        entries_.erase(it);
        if (e->watched)
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, e->fd, nullptr);
        ::close(e->fd);
    }

    // Posts the events that are due and asked for, then arms the socket for
    // the events it can still produce.
    void Update(SOCKET s, Entry& e) {
        if (e.connectDue && (e.mask & FD_CONNECT)) {
            e.connectDue = false;
            Post(s, e, FD_CONNECT, e.connectError);
        }
        if (e.closeDue && (e.mask & FD_CLOSE)) {
            e.closeDue = false;
            e.closeReported = true;
            Post(s, e, FD_CLOSE, e.closeError);
        }
        const bool open = !e.closeDue && !e.closeReported;
        bool wantRead = false;
        if (e.state == State::Listening)
            wantRead = (e.mask & FD_ACCEPT) && e.readEnabled;
        else if (e.state == State::Connected && open && !e.dataWaiting)
            wantRead = ((e.mask & FD_READ) && e.readEnabled) || (e.mask & FD_CLOSE);
        const bool wantWrite = e.state == State::Connecting ||
                               (e.state == State::Connected && e.writeDue && (e.mask & FD_WRITE));
        Arm(s, e, (wantRead ? uint32_t(EPOLLIN) : 0u) | (wantWrite ? uint32_t(EPOLLOUT) : 0u));
    }

    // Lets the event loop watch the epoll set, once an application object
    // exists.
    void Watch() {
        if (notifier_ || epoll_ < 0 || !QCoreApplication::instance())
            return;
        // A child of the application: it goes with the event dispatcher it
        // is registered with, and a later application gets a new one.
        notifier_ =
            new QSocketNotifier(epoll_, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Drain(); });
    }

private:
    static void Post(SOCKET s, const Entry& e, int32_t event, int32_t error) {
        MessageWindow::Post(e.hwnd, e.msg, s, WSAMAKESELECTREPLY(event, error));
    }

    // Makes the epoll set report exactly `events` (EPOLLIN, EPOLLOUT) for s,
    // once. A socket armed for nothing leaves the set, which would otherwise
    // still report hang-ups and errors.
    void Arm(SOCKET s, Entry& e, uint32_t events) {
        if (events == e.armed || epoll_ < 0)
            return;
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.u64 = uint64_t(s);
        const int op = events == 0 ? EPOLL_CTL_DEL : e.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        if (::epoll_ctl(epoll_, op, e.fd, &ev) != 0) {
            qWarning("winsock: epoll_ctl for socket %d: %s", s, strerror(errno));
            return;
        }
        e.watched = events != 0;
        e.armed = events;
    }

    void Drain() {
        epoll_event ready[kBatch];
        for (int round = 0; round < kBatchesPerActivation; ++round) {
            const int n = ::epoll_wait(epoll_, ready, kBatch, 0);
            for (int i = 0; i < n; ++i)
                Dispatch(SOCKET(ready[i].data.u64), ready[i].events);
            if (n < kBatch)
                return;
        }
    }

    // One report for s. Reading comes first; writing is told only if the
    // socket is still armed for it afterwards.
    void Dispatch(SOCKET s, uint32_t events) {
        Entry* e = Find(s);
        if (!e)
            return;
        const uint32_t fired = e->armed;
        e->armed = 0; // one-shot: the set reports nothing more until armed again
        const bool readable = (fired & EPOLLIN) && (events & kReadable);
        bool writable = (fired & EPOLLOUT) && (events & kWritable);
        if (readable) {
            OnReadable(s, *e);
            writable = writable && (e->armed & EPOLLOUT);
        }
        if (writable)
            OnWritable(s, *e);
        if (!readable && !writable)
            Update(s, *e);
    }

    void OnReadable(SOCKET s, Entry& e) {
        if (e.state == State::Listening) {
            e.readEnabled = false;
            Post(s, e, FD_ACCEPT, 0);
        } else if (e.state == State::Connected) {
            ReadableConnection(s, e);
        }
        Update(s, e);
    }

    // Data comes before the end: a peek answers 0 only once all data was read.
    void ReadableConnection(SOCKET s, Entry& e) {
        char byte;
        const ssize_t n = ::recv(e.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            e.dataWaiting = true;
            if ((e.mask & FD_READ) && e.readEnabled) {
                e.readEnabled = false;
                Post(s, e, FD_READ, 0);
            }
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        e.closeDue = true;
        e.closeError = n == 0 ? 0 : WSAErrorFromErrno(errno);
    }

    void OnWritable(SOCKET s, Entry& e) {
        if (e.state == State::Connecting) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            e.state = err == 0 ? State::Connected : State::Failed;
            e.connectDue = true;
            e.connectError = err == 0 ? 0 : WSAErrorFromErrno(err);
            e.writeDue = err == 0;
        } else if (e.writeDue && (e.mask & FD_WRITE)) {
            e.writeDue = false;
            Post(s, e, FD_WRITE, 0);
        }
        Update(s, e);
    }

    std::map<SOCKET, std::unique_ptr<Entry>> entries_;
    SOCKET next_ = 1;
    const int epoll_;
    bool watchOnStartUp_ = false;
    QPointer<QSocketNotifier> notifier_;
};

// One table for the process. It is never destroyed: the system closes what
// is left.
Table& Sockets() {
    static Table* table = new Table;
    return *table;
}

std::optional<uint32_t> ParseAddress(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    in_addr a{};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1)
        return std::nullopt;
    return a.s_addr;
}

} // namespace

int Winsock::Fail(int32_t error) {
    lastError_ = error;
    return SOCKET_ERROR;
}

int Winsock::FailErrno() {
    return Fail(WSAErrorFromErrno(errno));
}

namespace {

// The peers' packets are small requests and answers, often two in a row: with
// Nagle's rule the second one would wait for the peer's delayed
// acknowledgement (up to 40 ms on Linux) before it leaves.
void SendAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

SOCKET Winsock::socket(int af, int type, int protocol) {
    if (af != AF_INET)
        return Fail(10047);
    if (type != SOCK_STREAM)
        return Fail(10044);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return FailErrno();
    SendAtOnce(fd);
    return Sockets().Add(fd, State::Fresh);
}

int Winsock::bind(SOCKET s, const sockaddr_in& name) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    sockaddr_in addr = name;
    if (addr.sin_addr.s_addr == htonl(INADDR_ANY))
        addr.sin_addr.s_addr = ParseAddress(ListenAddress).value_or(htonl(INADDR_ANY));
    const int on = 1;
    ::setsockopt(e->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(e->fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return FailErrno();
    return 0;
}

int Winsock::listen(SOCKET s, int backlog) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (e->state != State::Fresh && e->state != State::Listening)
        return Fail(WSAEISCONN);
    if (::listen(e->fd, backlog) != 0)
        return FailErrno();
    e->state = State::Listening;
    Sockets().Update(s, *e);
    return 0;
}

SOCKET Winsock::accept(SOCKET s, sockaddr_in* addr) {
    Table& table = Sockets();
    Entry* e = table.Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (e->state != State::Listening)
        return Fail(WSAEINVAL);
    // Any accept, even a failing one, lets the next pending connection be told.
    e->readEnabled = true;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd =
        ::accept4(e->fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int err = errno;
    table.Update(s, *e);
    if (fd < 0)
        return Fail(WSAErrorFromErrno(err));
    if (addr)
        *addr = peer;
    SendAtOnce(fd);
    const int32_t hwnd = e->hwnd, msg = e->msg, mask = e->mask;
    const SOCKET accepted = table.Add(fd, State::Connected);
    Entry* n = table.Find(accepted);
    n->hwnd = hwnd;
    n->msg = msg;
    n->mask = mask;
    n->writeDue = true;
    table.Update(accepted, *n);
    return accepted;
}

int Winsock::connect(SOCKET s, const sockaddr_in& name) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (e->state == State::Connecting)
        return Fail(WSAEALREADY);
    if (e->state != State::Fresh)
        return Fail(WSAEISCONN);
    if (const auto local = ParseAddress(BindAddress)) {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = *local;
        if (::bind(e->fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 &&
            errno != EINVAL) // EINVAL: bound already
            return FailErrno();
    }
    if (::connect(e->fd, reinterpret_cast<const sockaddr*>(&name), sizeof name) == 0 ||
        errno == EINPROGRESS) {
        e->state = State::Connecting;
    } else if (errno == ECONNREFUSED || errno == ETIMEDOUT || errno == ENETUNREACH ||
               errno == EHOSTUNREACH) {
        // Winsock reports the outcome of a non-blocking connect only through
        // FD_CONNECT, even when it is known at once.
        e->state = State::Failed;
        e->connectDue = true;
        e->connectError = WSAErrorFromErrno(errno);
    } else {
        return FailErrno();
    }
    Sockets().Update(s, *e);
    return Fail(WSAEWOULDBLOCK);
}

int Winsock::send(SOCKET s, const char* buf, int len, int flags) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (e->state != State::Connected)
        return Fail(WSAENOTCONN);
    const ssize_t n = ::send(e->fd, buf, size_t(len < 0 ? 0 : len), flags | MSG_NOSIGNAL);
    if (n >= 0)
        return int(n);
    const int err = errno;
    if (err == EAGAIN) {
        e->writeDue = true;
        Sockets().Update(s, *e);
    }
    return Fail(WSAErrorFromErrno(err));
}

int Winsock::send(SOCKET s, const QByteArray& data, int flags) {
    return send(s, data.constData(), int(data.size()), flags);
}

int Winsock::recv(SOCKET s, char* buf, int len, int flags) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (e->state != State::Connected)
        return Fail(WSAENOTCONN);
    const ssize_t n = ::recv(e->fd, buf, size_t(len < 0 ? 0 : len), flags);
    const int err = errno;
    // Any recv, even a failing one, lets the next data be told.
    e->readEnabled = true;
    e->dataWaiting = false;
    Sockets().Update(s, *e);
    if (n < 0)
        return Fail(WSAErrorFromErrno(err));
    return int(n);
}

int Winsock::shutdown(SOCKET s, int how) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (::shutdown(e->fd, how) != 0)
        return FailErrno();
    return 0;
}

int Winsock::closesocket(SOCKET s) {
    if (!Sockets().Find(s))
        return Fail(WSAENOTSOCK);
    Sockets().Remove(s);
    return 0;
}

int Winsock::AddressOf(SOCKET s, sockaddr_in& name, int (*call)(int, sockaddr*, socklen_t*)) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    socklen_t len = sizeof name;
    if (call(e->fd, reinterpret_cast<sockaddr*>(&name), &len) != 0)
        return FailErrno();
    return 0;
}

int Winsock::getsockname(SOCKET s, sockaddr_in& name) {
    return AddressOf(s, name, ::getsockname);
}

int Winsock::getpeername(SOCKET s, sockaddr_in& name) {
    return AddressOf(s, name, ::getpeername);
}

int Winsock::setsockopt(SOCKET s, int level, int optname, int value) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (::setsockopt(e->fd, level, optname, &value, sizeof value) != 0)
        return FailErrno();
    return 0;
}

int Winsock::getsockopt(SOCKET s, int level, int optname, int& value) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    socklen_t len = sizeof value;
    if (::getsockopt(e->fd, level, optname, &value, &len) != 0)
        return FailErrno();
    return 0;
}

std::optional<HostEntry> Winsock::gethostbyname(const QString& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(name.toLatin1().constData(), nullptr, &hints, &list);
    if (rc != 0) {
        lastError_ = WSAErrorFromLookup(rc);
        return std::nullopt;
    }
    HostEntry host;
    host.h_name = list->ai_canonname ? QString::fromLatin1(list->ai_canonname) : name;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        const uint32_t a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        if (!host.h_addr_list.contains(a))
            host.h_addr_list.append(a);
    }
    ::freeaddrinfo(list);
    lastError_ = 0;
    return host;
}

uint32_t Winsock::inet_addr(const QString& cp) {
    return ::inet_addr(cp.toLatin1().constData());
}

QString Winsock::inet_ntoa(uint32_t in) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = in;
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

int Winsock::WSAAsyncSelect(SOCKET s, int32_t hWnd, int32_t wMsg, int32_t lEvent) {
    Entry* e = Sockets().Find(s);
    if (!e)
        return Fail(WSAENOTSOCK);
    if (lEvent != 0 && !MessageWindow::IsWindow(hWnd))
        return Fail(WSAEINVAL);
    e->hwnd = hWnd;
    e->msg = wMsg;
    e->mask = lEvent;
    e->readEnabled = true;
    e->dataWaiting = false;
    if (e->state == State::Connected && (lEvent & FD_WRITE))
        e->writeDue = true;
    Sockets().Update(s, *e);
    return 0;
}
