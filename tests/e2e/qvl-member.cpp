// The member harness: one member of the peer network, driven by commands on
// standard input and reporting events on standard output as JSON lines.
// See tests/e2e/README.md, "Member harness".

#include "tests/e2e/member/EventStream.h"
#include "tests/e2e/member/MemberHarness.h"
#include "tests/e2e/member/MemberOptions.h"

#include <cstdio>
#include <QApplication>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains("--help")) {
        std::fputs(MemberOptions::Usage, stdout);
        return 0;
    }
    QString error;
    const std::optional<MemberOptions> options = MemberOptions::Parse(args, error);
    if (!options) {
        std::fprintf(stderr, "qvl-member: %s\n%s", qPrintable(error), MemberOptions::Usage);
        return 2;
    }
    options->ApplyEnvironment();
    QApplication qapp(argc, argv);
    qapp.setQuitOnLastWindowClosed(false);
    EventStream events(stdout);
    MemberHarness harness(*options, events);
    if (!harness.Start())
        return 1;
    return qapp.exec();
}
