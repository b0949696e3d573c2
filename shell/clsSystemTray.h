#pragma once

#include "protocol/ISystemTray.h"

#include <functional>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class ImageList;

// The program's one icon in the notification area. It exists between
// InitSystray and DeleteSystray; outside that span the other calls do
// nothing. Where the desktop has no notification area nothing shows.
class clsSystemTray : public QObject, public ISystemTray {
    Q_OBJECT
public:
    // The mouse messages the main window reacts to.
    static constexpr int32_t LeftDoubleClick = 515;
    static constexpr int32_t RightButtonDown = 516;
    // Above 2195: the callers take the large pictures.
    static constexpr int32_t kOSBuild = 2600;
    // The tooltip field holds 64 characters with its end mark.
    static constexpr int kTipLength = 63;

    explicit clsSystemTray(const ImageList& icons);
    ~clsSystemTray() override;

    int32_t OSBuild() const override { return kOSBuild; }
    // Adds the icon with the picture IconKey and the product name.
    void InitSystray(const QString& IconKey);
    void DeleteSystray();
    void SetTrayIconData(const QString& Tooltip, const QString& IconKey) override;

    bool IconAdded() const { return added_; }
    QString ToolTip() const { return tooltip_; }
    QString IconKey() const { return iconKey_; }
    // Whether the desktop shows tray icons at all.
    static bool Available();

    // The owner window's callback: a click or double click with the left
    // button arrives as LeftDoubleClick (a StatusNotifier tray sends only the
    // click), the context request as RightButtonDown.
    std::function<void(int32_t message)> OnCallback;
    // The icon's activation, as the desktop reports it.
    void Activated(QSystemTrayIcon::ActivationReason reason);

private:
    void Apply();

    const ImageList& icons_;
    QSystemTrayIcon icon_;
    bool added_ = false;
    QString tooltip_;
    QString iconKey_;
};
