/*
 * Delivers a file's bytes and then a trailer as one continuous sequence, in pieces the caller
 * sizes. The constructor fixes the file size and obtains the cipher stream and trailer; Read moves
 * position_ through the file and on into the trailer, and appends nothing once both are used up.
 */
#include "protocol/CryptedFileReader.h"

#include "platform/VbError.h"

#include <algorithm>

CryptedFileReader::CryptedFileReader(CCrypto& crypto, const QString& FileName,
                                     const QString& RemoteIP, const QString& ChatNick)
    : file_(FileName) {
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (!file_.exists())
            throw VbError(53, "Datei nicht gefunden", "CCrypto");
        throw VbError(75, "Fehler beim Zugriff auf Pfad/Datei", "CCrypto");
    }
    fileSize_ = file_.size();
    encrypted_ = fileSize_ > 0 && crypto.BeginFileImage(RemoteIP, ChatNick, stream_, trailer_);
    // Without encryption a trailer still follows the file, made of zero bytes.
    if (!encrypted_)
        trailer_ = QByteArray(CCrypto::FileTrailerLength, '\0');
}

void CryptedFileReader::Read(qint64 max, QByteArray& out) {
    const qint64 fromFile = std::clamp<qint64>(fileSize_ - position_, 0, max);
    if (fromFile > 0) {
        const qsizetype at = out.size();
        out.resize(at + fromFile);
        if (file_.read(out.data() + at, fromFile) != fromFile) {
            // Takes back the added space, so on failure out holds just what it held before.
            out.resize(at);
            if (file_.error() != QFileDevice::NoError)
                throw VbError(57, "Fehler beim Lesen", "CCrypto");
            throw VbError(62, "Eingabe hinter Dateiende", "CCrypto");
        }
        if (encrypted_)
            stream_.Apply(out.data() + at, fromFile);
        position_ += fromFile;
        max -= fromFile;
    }
    // Negative while file bytes remain, but max is then 0 and the clamp below gives 0.
    const qint64 intoTrailer = position_ - fileSize_;
    const qint64 fromTrailer = std::clamp<qint64>(trailer_.size() - intoTrailer, 0, max);
    if (fromTrailer == 0)
        return;
    out.append(trailer_.constData() + intoTrailer, fromTrailer);
    position_ += fromTrailer;
}
