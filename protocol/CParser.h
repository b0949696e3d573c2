#pragma once

#include "protocol/CommandHandlers.h"

#include <QString>

class CStringStack;
class ICommandCipher;

// Reads command texts: opens an encrypted text, splits it into lines at
// CR LF, cuts each line into tokens and dispatches it by its keyword.
class CParser {
public:
    explicit CParser(ICommandCipher* cipher = nullptr) : cipher_(cipher) {}
    void SetCipher(ICommandCipher* cipher) { cipher_ = cipher; }
    void SetHandlers(const CommandHandlers& handlers) { handlers_ = handlers; }
    const CommandHandlers& Handlers() const { return handlers_; }

    // True when the last line parsed was an "ERR" line of a server answer.
    bool Error() const { return error_; }
    // The parameters of the last such line, joined by "|".
    const QString& ErrorDescription() const { return errorDescription_; }

    // Drops an HTTP head: from the first empty line on, Data keeps its CR LF
    // and what follows. Without an empty line Data stays as it is.
    static void CropHeader(QString& Data);

    // Dispatches every line of CommandLine as sent by sender; false for an
    // empty text, a text whose key check fails, or when an "ERR" line stopped
    // it. A line whose parameter does not convert to the number or truth
    // value its handler takes (or whose handler raises a VbError) costs only
    // itself: its handler is not called, it is counted in BadLines, and the
    // lines after it are still parsed.
    bool Parse(const QString& CommandLine, const CommandSender& sender);
    // Lines of the last Parse that were dropped so.
    int BadLines() const { return badLines_; }

private:
    void ParseLine(const QString& line, const CommandSender& sender);
    void ExecuteCommand(const QString& keyword, CStringStack& stack, const CommandSender& sender);
    // The error line of a server answer.
    void SetError(CStringStack& stack);

    ICommandCipher* cipher_;
    CommandHandlers handlers_;
    bool error_ = false;
    QString errorDescription_;
    int badLines_ = 0;
};
