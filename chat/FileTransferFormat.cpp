/*
 * Builds the German messages and the figures of a file transfer from plain values, without keeping
 * state. The arithmetic runs in double and is rounded once at the end, and the functions for
 * percent, bar and remaining time guard their divisors themselves, while the speed leaves that to
 * its caller.
 */
#include "chat/FileTransferFormat.h"

#include "platform/vb.h"
#include "protocol/CCrypto.h"
#include "transport/clsWinSock.h"

#include <QDir>
#include <QLocale>

namespace FileTransferFormat {

namespace {
QString Quoted(const QString& nick) {
    return "''" + nick + "''";
}

// "#,##0.00": thousands separators and two decimals, half to even.
QString Number(double value) {
    // Rounded before formatting, so the locale supplies just the separators and not the treatment
    // of halves.
    return QLocale().toString(vb::Round(value, 2), 'f', 2);
}
} // namespace

QString Declined(const QString& nick) {
    return Quoted(nick) + " hat den Dateitransfer abgelehnt.";
}

QString Failed(const QString& nick) {
    return "Es ist ein Fehler beim Dateitransfer mit " + Quoted(nick) + " aufgetreten.";
}

QString ReallyAbort(const QString& nick) {
    return "Möchten Sie den Datetransfer mit " + Quoted(nick) + " wirklich abbrechen?";
}

QString FolderNotWritable(const QString& folder) {
    return "In den Ordner " + Quoted(QDir::toNativeSeparators(folder)) +
           " kann nicht geschrieben werden. Bitte wählen Sie einen anderen Speicherort.";
}

QString DiskFull(const QString& folder) {
    return "Im Ordner " + Quoted(QDir::toNativeSeparators(folder)) +
           " ist nicht genug Platz für die Datei frei. Bitte wählen Sie einen anderen "
           "Speicherort.";
}

QString Caption(const QString& nick) {
    return nick + " - " + kTitle;
}

QString ProgressCaption(const QString& nick, int32_t bytes, int32_t length) {
    // Dividing first in double keeps large byte counts from overflowing; 500 of 2000 bytes give
    // 25, and an unknown length gives 0.
    const double percent = length > 0 ? 100.0 / length * bytes : 0;
    return QString::number(vb::CLng(percent)) + "% - " + Caption(nick);
}

QString KiloBytes(int32_t bytes) {
    // 2085 bytes less the trailer of 37 are 2048, shown as 2 kB with two decimals.
    return Number(std::max(bytes - CCrypto::FileTrailerLength, 0) / 1024.0) + " kB";
}

QString Speed(int32_t bytes, qint64 seconds) {
    // The trailer is not taken off here: 20480 bytes in 10 seconds are 2 kB/s.
    return Number(double(bytes) / double(seconds) / 1024.0) + " kB/s";
}

QString Duration(qint64 seconds) {
    // 60 stays in seconds, 61 becomes "1 Min", and so does 119, because the division drops the
    // remainder.
    if (seconds <= 60)
        return QString::number(seconds) + " Sek";
    return QString::number(seconds / 60) + " Min";
}

qint64 RemainingSeconds(qint64 elapsed, int32_t bytes, int32_t length) {
    if (bytes <= 0)
        return -1;
    // 250 of 1000 bytes after 10 seconds project to 40 in total, so 30 remain. More bytes than
    // length would turn this negative, hence the floor of 0 below, which also keeps -1 free as the
    // "nothing moved" mark.
    const double rest = double(elapsed) * length / bytes - double(elapsed);
    return qint64(vb::RoundHalfEven(std::max(rest, 0.0)));
}

int32_t BarValue(int32_t max, int32_t bytes, int32_t length) {
    if (length <= 0)
        return 0;
    // The clamp holds the bar at max when bytes exceed length.
    return vb::CLng(std::clamp(double(max) / length * bytes, 0.0, double(max)));
}

QString Destination(bool sending, const QString& name, const QString& downloadFolder) {
    if (sending)
        return QDir::isAbsolutePath(name) ? name : downloadFolder + name;
    const QString safe = clsWinSock::SafeOfferedName(name);
    // Returning empty instead of the bare folder lets the caller tell that no usable name was
    // left.
    return safe.isEmpty() ? QString() : downloadFolder + safe;
}

} // namespace FileTransferFormat
