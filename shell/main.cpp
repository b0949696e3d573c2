#include "platform/VbError.h"
#include "shell/App.h"
#include "shell/dlgMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // The program ends when its main window is unloaded, not when the last
    // window is hidden.
    qapp.setQuitOnLastWindowClosed(false);
    App app(Services::Real());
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
