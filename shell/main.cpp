#include "platform/UiService.h"
#include "platform/VbError.h"
#include "shell/App.h"
#include "shell/dlgMain.h"

#include <QApplication>
#include <QHostAddress>

namespace {

// QVL_LOCAL_ADDRESS, a dotted IPv4 address, is the address the program
// listens on and connects from, so that several members can run on one
// machine (127.0.0.2, 127.0.0.3, ...). Anything else is ignored.
void UseLocalAddress(modWinsock& winsock) {
    const QString address = qEnvironmentVariable("QVL_LOCAL_ADDRESS");
    const QHostAddress parsed(address);
    if (address.isEmpty() || parsed.protocol() != QAbstractSocket::IPv4Protocol ||
        parsed.toString() != address)
        return;
    winsock.Sockets.ListenAddress = address;
    winsock.Sockets.BindAddress = address;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // The program ends when its main window is unloaded, not when the last
    // window is hidden.
    qapp.setQuitOnLastWindowClosed(false);
    QtUiService::UseGermanQtTexts(qapp);
    App app(Services::Real());
    UseLocalAddress(app.modWinsock);
    app.modMain.OnEnded = [] { QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection); };
    try {
        if (!app.modMain.Main())
            return 0;
    } catch (const VbError& e) {
        app.ui.MsgBox(e.Description, UiService::Critical, dlgMain::Caption);
        return 1;
    } catch (const std::exception& e) {
        app.ui.MsgBox(QString::fromLocal8Bit(e.what()), UiService::Critical, dlgMain::Caption);
        return 1;
    }
    return qapp.exec();
}
