#pragma once

#include "protocol/CCrypto.h"

#include <QByteArray>
#include <QString>

// The receiver's side of a transferred file: the image (CCrypto's file
// image) is written to a temporary file beside the destination as it
// arrives, cipher text as it comes. Once it is whole, the trailer is checked
// against the peer's key and the file is deciphered in place, a bounded
// piece per call, then the trailer is cut off and the file takes the
// destination name, replacing a file there. Until then nothing stands under
// that name, and a file already there keeps its bytes: a failure, or a
// writer let go before it saved, removes the temporary file.
class CryptedFileWriter {
public:
    enum class State { Receiving, Deciphering, Saved, Failed };

    // Makes the temporary file for an image of length bytes.
    CryptedFileWriter(const QString& FileName, qint64 length);
    ~CryptedFileWriter();

    CryptedFileWriter(const CryptedFileWriter&) = delete;
    CryptedFileWriter& operator=(const CryptedFileWriter&) = delete;

    State GetState() const { return state_; }
    // Why the file was not saved, for the log.
    const QString& Error() const { return error_; }
    qint64 Written() const { return written_; }
    // Appends bytes of the image; false (and Failed) when they cannot be
    // written, a full disk for one, or would pass the image's length.
    bool Write(const char* data, qint64 size);
    // Once the whole image is written: the first call checks the trailer
    // against the key stored for the peer; each call deciphers at most
    // maxBytes; the one that reaches the end saves the file under its name.
    State Save(const CCrypto& crypto, const QString& RemoteIP, const QString& ChatNick,
               qint64 maxBytes);

private:
    bool Fail(const QString& why);
    // The system's text of the last error.
    bool FailWithErrno(const QString& what);
    void Check(const CCrypto& crypto, const QString& RemoteIP, const QString& ChatNick);
    void Decipher(qint64 maxBytes);
    void Finish();

    QString fileName_;
    QByteArray temporaryName_;
    int fd_ = -1;
    qint64 length_ = 0;
    qint64 written_ = 0;
    // The file's own bytes (the image without its trailer), and how many of
    // them are deciphered.
    qint64 payload_ = 0;
    qint64 deciphered_ = 0;
    bool encrypted_ = false;
    CCrypto::Keystream stream_;
    QByteArray piece_;
    State state_ = State::Receiving;
    QString error_;
};
