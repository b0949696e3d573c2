#pragma once

#include <cstdint>
#include <QString>

// The file-transfer window's texts and number formats, without widgets.
// Byte counts are those of the transfer: the file's bytes plus the 37 of the
// cipher trailer, which the kB figures of a transfer leave out.
namespace FileTransferFormat {

// Captions of the two buttons in their states.
inline const QString kOk = QStringLiteral("&Ok");
inline const QString kAccept = QStringLiteral("&Annehmen");
inline const QString kAbort = QStringLiteral("A&bbrechen");
inline const QString kClose = QStringLiteral("S&chließen");
inline const QString kOpen = QStringLiteral("Ö&ffnen");

inline const QString kTitle = QStringLiteral("Dateitransfer");
inline const QString kSaveTitle = QStringLiteral("Datei speichern");
inline const QString kAbortTitle = QStringLiteral("Dateitransfer abbrechen");
inline const QString kSafetyTitle = QStringLiteral("Sicherheitsabfrage");
inline const QString kOverwrite =
    QStringLiteral("Die Datei existiert bereits. Möchten Sie diese Datei überschreiben?");
inline const QString kSaveFailed = QStringLiteral("Fehler beim Speichern der empfangenen Datei.");
// A received executable is never started; the window says so instead.
inline const QString kNotOpened =
    QStringLiteral("Die empfangene Datei ist eine ausführbare Datei und wird nicht geöffnet.\r\n"
                   "\r\nAchtung! Ausführbare Dateien können Viren, Trojaner oder anderen "
                   "schädlichen Code enthalten!!");
inline const QString kOpenFailed = QStringLiteral("Die Datei konnte nicht geöffnet werden.");
inline const QString kNoName = QStringLiteral(
    "Die angebotene Datei hat keinen gültigen Namen. Bitte wählen Sie einen Speicherort.");

// "''nick'' hat den Dateitransfer abgelehnt."
QString Declined(const QString& nick);
// "Es ist ein Fehler beim Dateitransfer mit ''nick'' aufgetreten."
QString Failed(const QString& nick);
// The question before an abort by closing the window.
QString ReallyAbort(const QString& nick);
QString FolderNotWritable(const QString& folder);
QString DiskFull(const QString& folder);

// nick + " - Dateitransfer"
QString Caption(const QString& nick);
// Round(100 / length × bytes) + "% - " + nick + " - Dateitransfer".
QString ProgressCaption(const QString& nick, int32_t bytes, int32_t length);

// (bytes − 37) / 1024 in "#,##0.00" of the user's number format + " kB";
// counts below the trailer show 0.
QString KiloBytes(int32_t bytes);
// bytes / seconds / 1024 as "#,##0.00" + " kB/s"; seconds > 0.
QString Speed(int32_t bytes, qint64 seconds);
// Up to 60: n + " Sek"; above: whole minutes + " Min".
QString Duration(qint64 seconds);
// Seconds still to go at the rate so far: elapsed × length / bytes −
// elapsed, half to even; -1 while nothing has moved.
qint64 RemainingSeconds(qint64 elapsed, int32_t bytes, int32_t length);
// The bar's value for bytes of length on a bar of 0..max.
int32_t BarValue(int32_t max, int32_t bytes, int32_t length);

// Where a file lands. Sending: the local path itself when it is absolute,
// else in the download folder. Receiving: the offered name reduced to a safe
// base name inside the download folder; "" when no name is left.
QString Destination(bool sending, const QString& name, const QString& downloadFolder);

} // namespace FileTransferFormat
