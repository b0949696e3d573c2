#pragma once

#include <exception>
#include <QString>

// A run-time error as the program raises it: number, description, source.
// Caught at every event boundary; it never reaches Qt's event loop.
class VbError : public std::exception {
public:
    VbError(long number, QString description, QString source = {})
        : Number(number), Description(std::move(description)), Source(std::move(source)),
          what_(Description.toUtf8()) {}

    const char* what() const noexcept override { return what_.constData(); }

    long Number;
    QString Description;
    QString Source;

    // Error numbers the program relies on.
    static constexpr long Overflow = 6;
    static constexpr long TypeMismatch = 13;
    static constexpr long InvalidCall = 5;
    static constexpr long ProgramError = -2147221504; // 0x80040000

private:
    QByteArray what_;
};
