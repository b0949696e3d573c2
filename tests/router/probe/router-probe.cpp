// router-probe [URL]: detects the router as the options dialog does (or
// fetching URL) and prints the four fields, one "name=value" a line.
#include "platform/Clock.h"
#include "platform/Pump.h"
#include "router/cRouter.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Clock clock;
    Pump pump(clock);
    cRouter router(pump);
    const QStringList args = app.arguments();
    const RouterInfo info = args.size() > 1 ? router.DetectRouter(args[1]) : router.DetectRouter();
    QTextStream out(stdout);
    out << "Model=" << info.Model << "\nIP=" << info.IP << "\nURL=" << info.URL
        << "\nConfigObj=" << info.ConfigObj << "\n";
    return 0;
}
