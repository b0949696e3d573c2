// Fuzz entry for the community server's answers: one received answer, read
// as a log-in and as a refresh answer. Violated invariants abort.

#include "platform/ansi.h"
#include "protocol/ServerAnswer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

void ReadAs(const QString& response, bool login) {
    const ServerAnswer a = ServerAnswer::Read(response, login);
    using Status = ServerAnswer::Status;
    if (a.status == Status::Complete) {
        Check(!a.OwnIP.isEmpty(), "a complete answer names the own address");
        Check(!login || !a.SessionID().isEmpty(), "a complete log-in answer names a session");
    } else if (a.status != Status::ServerError) {
        Check(a.ErrorDescription.isEmpty(), "only an error line describes an error");
    }
    Check(a.StatusLine.size() <= response.size(), "the status line is part of the answer");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString response = ansi::FromBytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadAs(response, true);
    ReadAs(response, false);
    return 0;
}
