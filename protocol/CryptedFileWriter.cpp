/*
 * Takes an image through Write, then has Save turn it into the finished file over as many calls as
 * the caller's byte budget needs. state_ carries the progress between calls: Save runs Check once,
 * Decipher until deciphered_ reaches payload_, then Finish. The file is deciphered over itself, so
 * deciphered_ marks the border between plain and still enciphered bytes. Errors go through Fail,
 * which drops the temporary file and ends in a state that neither Write nor Save leaves.
 */
#include "protocol/CryptedFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// Bytes deciphered per read and write.
constexpr qint64 kPieceBytes = 1 << 20;
constexpr int kNameAttempts = 100;

QByteArray RandomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(".");
    for (int i = 0; i < 6; ++i)
        suffix += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}
} // namespace

CryptedFileWriter::CryptedFileWriter(const QString& FileName, qint64 length)
    : fileName_(FileName), length_(length) {
    // Check subtracts the trailer from this length: 37 bytes, the image of an empty file, give a
    // payload_ of 0, and fewer would give a negative one.
    if (length_ < CCrypto::FileTrailerLength) {
        Fail(QStringLiteral("an image shorter than its trailer"));
        return;
    }
    const QByteArray name = QFile::encodeName(fileName_);
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        const QByteArray candidate = name + RandomSuffix();
        // 0666 less the umask, as for any new file of the user's.
        fd_ = ::open(candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // The name is kept only once the file has been created here, so Fail cannot unlink one
        // that was there before.
        if (fd_ >= 0)
            temporaryName_ = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        FailWithErrno(QStringLiteral("no temporary file"));
}

CryptedFileWriter::~CryptedFileWriter() {
    if (state_ != State::Saved && state_ != State::Failed)
        Fail(QStringLiteral("let go"));
}

bool CryptedFileWriter::Fail(const QString& why) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporaryName_.isEmpty())
        ::unlink(temporaryName_.constData());
    temporaryName_.clear();
    piece_.clear();
    state_ = State::Failed;
    error_ = why;
    return false;
}

bool CryptedFileWriter::FailWithErrno(const QString& what) {
    return Fail(what + ": " + QString::fromLocal8Bit(std::strerror(errno)));
}

bool CryptedFileWriter::Write(const char* data, qint64 size) {
    if (state_ != State::Receiving)
        return false;
    if (size > length_ - written_)
        return Fail(QStringLiteral("more bytes than the image holds"));
    while (size > 0) {
        // pwrite may take only part of the bytes; written_ is both count and file offset, so the
        // loop goes on where it stopped.
        const ssize_t n = ::pwrite(fd_, data, size_t(size), written_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FailWithErrno(QStringLiteral("write failed"));
        data += n;
        size -= n;
        written_ += n;
    }
    return true;
}

CryptedFileWriter::State CryptedFileWriter::Save(const CCrypto& crypto, const QString& RemoteIP,
                                                 const QString& ChatNick, qint64 maxBytes) {
    // These are separate ifs so that a small or plain image can go from Receiving to Saved in one
    // call.
    if (state_ == State::Receiving)
        Check(crypto, RemoteIP, ChatNick);
    if (state_ == State::Deciphering)
        Decipher(maxBytes);
    if (state_ == State::Deciphering && deciphered_ == payload_)
        Finish();
    return state_;
}

// The trailer's last byte tells an encrypted image (1) from a plain one (0).
void CryptedFileWriter::Check(const CCrypto& crypto, const QString& RemoteIP,
                              const QString& ChatNick) {
    // Calling Save too early is final: the temporary file is removed and Write takes no more
    // bytes.
    if (written_ != length_) {
        Fail(QStringLiteral("the image is not complete"));
        return;
    }
    QByteArray trailer(CCrypto::FileTrailerLength, Qt::Uninitialized);
    payload_ = length_ - CCrypto::FileTrailerLength;
    if (::pread(fd_, trailer.data(), size_t(trailer.size()), payload_) != trailer.size()) {
        FailWithErrno(QStringLiteral("read failed"));
        return;
    }
    encrypted_ = trailer.back() != '\0';
    if (!encrypted_) {
        // Counting the whole payload as done gives Decipher nothing to do, and Save goes on to
        // Finish.
        deciphered_ = payload_;
        state_ = State::Deciphering;
        return;
    }
    if (payload_ < 1) {
        Fail(QStringLiteral("an encrypted image no longer than its trailer"));
        return;
    }
    switch (crypto.ResumeFileImage(RemoteIP, ChatNick, trailer, stream_)) {
    case CCrypto::FileKey::NoKey:
        Fail(QStringLiteral("no key for an encrypted file"));
        return;
    case CCrypto::FileKey::WrongKey:
        Fail(QStringLiteral("the key does not fit"));
        return;
    case CCrypto::FileKey::Fits:
        state_ = State::Deciphering;
        return;
    }
}

void CryptedFileWriter::Decipher(qint64 maxBytes) {
    // At least one byte is allowed per call, so a maxBytes of 0 still makes progress. With 3000000
    // bytes to do and maxBytes 2500000, the first call takes pieces of 1048576, 1048576 and
    // 402848.
    const qint64 end = std::min(payload_, deciphered_ + std::max<qint64>(maxBytes, 1));
    while (deciphered_ < end) {
        const qint64 n = std::min(end - deciphered_, kPieceBytes);
        piece_.resize(n);
        if (::pread(fd_, piece_.data(), size_t(n), deciphered_) != n) {
            FailWithErrno(QStringLiteral("read failed"));
            return;
        }
        // The keystream runs on from piece to piece, so each piece must be taken once and in file
        // order.
        stream_.Apply(piece_.data(), n);
        if (::pwrite(fd_, piece_.constData(), size_t(n), deciphered_) != n) {
            FailWithErrno(QStringLiteral("write failed"));
            return;
        }
        deciphered_ += n;
    }
}

// Cuts the trailer and renames; a file replaced keeps its permissions.
void CryptedFileWriter::Finish() {
    piece_.clear();
    const QByteArray name = QFile::encodeName(fileName_);
    struct stat existing {};
    if (::ftruncate(fd_, payload_) != 0) {
        FailWithErrno(QStringLiteral("cutting the trailer failed"));
        return;
    }
    if (::stat(name.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 07777);
    // The data must reach the disk before the rename, or a crash could leave the destination name
    // on a file without its bytes.
    if (::fdatasync(fd_) != 0) {
        FailWithErrno(QStringLiteral("write failed"));
        return;
    }
    // fd_ is given up before the close, so that Fail does not close the same descriptor number
    // again.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        FailWithErrno(QStringLiteral("write failed"));
        return;
    }
    if (::rename(temporaryName_.constData(), name.constData()) != 0) {
        FailWithErrno(QStringLiteral("rename failed"));
        return;
    }
    temporaryName_.clear();
    state_ = State::Saved;
}
