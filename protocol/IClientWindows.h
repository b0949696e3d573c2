#pragma once

#include <cstdint>
#include <memory>
#include <QString>

// The windows the buddy model keeps per member. A member's record holds the
// last one opened; it counts as open only while that very window is loaded.

// A member's chat-history window.
class IMessageHistoryWindow {
public:
    virtual ~IMessageHistoryWindow() = default;
    virtual bool IsLoaded() const = 0;
    virtual bool IsMinimized() const = 0;
    // Shown not modal.
    virtual void Show() = 0;
    virtual void ShowNormal() = 0;
    // Loads and shows that member's history.
    virtual void ShowMessageHistory(const QString& NickName) = 0;
};

// A member's file-transfer window.
class IFileTransferWindow {
public:
    virtual ~IFileTransferWindow() = default;
    virtual bool IsLoaded() const = 0;
    // Shown not modal.
    virtual void Show() = 0;
    // Made visible minimised: it shows only on the task bar.
    virtual void ShowMinimized() = 0;
    virtual void SetSending(bool Sending) = 0;
    virtual void SetFileName(const QString& FileName) = 0;
    virtual void SetNickName(const QString& NickName) = 0;
    virtual void SetRemoteIP(const QString& RemoteIP) = 0;
    // The transfer length in bytes (the file's size plus the cipher trailer).
    virtual void SetFileLength(int32_t FileLength) = 0;
    // Flashes the window with its own flash timer.
    virtual void Flash() = 0;
    virtual void SetTransferState(int32_t ReceivedBytes) = 0;
    virtual void QuitTransfer(bool bolAbbort, bool bolFaild) = 0;
};

// Makes the per-member windows (the chat subsystem's forms).
class IClientWindowFactory {
public:
    virtual std::shared_ptr<IMessageHistoryWindow> NewMessageHistory() = 0;
    virtual std::shared_ptr<IFileTransferWindow> NewFileTransfer() = 0;

protected:
    ~IClientWindowFactory() = default;
};
