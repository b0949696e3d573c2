#pragma once

#include "protocol/CCrypto.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The sender's side of a transferred file: its image (CCrypto's file image,
// the file's bytes enciphered for the peer, then the 37-byte trailer) read
// piece by piece as the transfer goes, so that only the piece in hand is in
// memory. The keystream runs on from piece to piece; the image takes one
// time stamp of the program's one cipher.
class CryptedFileReader {
public:
    // Opens the file; a file that cannot be opened raises a VbError. An
    // empty file goes plain also when a key exists (an image no longer than
    // its trailer cannot be deciphered).
    CryptedFileReader(CCrypto& crypto, const QString& FileName, const QString& RemoteIP,
                      const QString& ChatNick);

    // The image's length: the file's size when it was opened plus 37.
    qint64 Size() const { return fileSize_ + CCrypto::FileTrailerLength; }
    bool Encrypted() const { return encrypted_; }
    // Appends the next bytes of the image to out, at most max of them. A
    // file that cannot be read, or is shorter than it was, raises a VbError.
    void Read(qint64 max, QByteArray& out);

private:
    QFile file_;
    qint64 fileSize_ = 0;
    // Bytes of the image read so far.
    qint64 position_ = 0;
    bool encrypted_ = false;
    CCrypto::Keystream stream_;
    QByteArray trailer_;
};
