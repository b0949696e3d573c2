// Lists the members that the running messenger reports as online, as a shell
// extension does:
//   qvl-shell-extension            count, then one member a line
//   qvl-shell-extension send NICK FILE
// Output lines are tab-separated: "count" N, then "member" index nick state
// open-chat (1 or 0), or "sent" result. A count of -1 means the messenger is
// offline. Exit status 0, 1 on a bus error (the messenger is not running),
// 2 on wrong arguments.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QTextStream>

namespace {

constexpr const char* Service = "ShellInterfaceDLL.IShellInterface";
constexpr const char* Path = "/ShellInterfaceDLL/IShellInterface";

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

int Fail(const QString& text) {
    QTextStream(stderr) << "qvl-shell-extension: " << text << "\n";
    return 1;
}

bool Failed(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

int List(QDBusInterface& shell) {
    const QVariant count = shell.property("CountOnlineMembers");
    if (!count.isValid())
        return Fail(shell.lastError().message());
    const int members = count.toInt();
    Out() << "count\t" << members << "\n";
    for (int index = 1; index <= members; ++index) {
        const QDBusMessage reply = shell.call("GetOnlineMember", index, QString(), 0, false);
        if (Failed(reply) || reply.arguments().size() != 4)
            return Fail(reply.errorMessage());
        const QVariantList a = reply.arguments();
        Out() << "member\t" << index << "\t" << a[1].toString() << "\t" << a[2].toInt() << "\t"
              << (a[3].toBool() ? 1 : 0) << "\n";
    }
    return 0;
}

int Send(QDBusInterface& shell, const QString& nick, const QString& file) {
    const QDBusMessage reply = shell.call("SendFileToUser", nick, file);
    if (Failed(reply) || reply.arguments().isEmpty())
        return Fail(reply.errorMessage());
    Out() << "sent\t" << reply.arguments().first().toInt() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool send = args.size() == 3 && args[0] == "send";
    if (!args.isEmpty() && !send) {
        QTextStream(stderr) << "usage: qvl-shell-extension [send NICK FILE]\n";
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Fail("no session bus");
    QDBusInterface shell(Service, Path, Service, bus);
    if (!shell.isValid())
        return Fail(shell.lastError().message());
    const int rc = send ? Send(shell, args[1], args[2]) : List(shell);
    Out().flush();
    return rc;
}
