/*
 * Shows one tray icon and turns its activations into the message numbers its owner handles.
 * InitSystray has to come first, since SetTrayIconData is ignored while added_ is false, as it is
 * again after DeleteSystray. Both store the picture key and the text, and Apply hands them to the
 * icon.
 */
#include "shell/clsSystemTray.h"

#include "platform/ImageList.h"

clsSystemTray::clsSystemTray(const ImageList& icons) : icons_(icons) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &clsSystemTray::Activated);
}

clsSystemTray::~clsSystemTray() {
    icon_.hide();
}

bool clsSystemTray::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void clsSystemTray::InitSystray(const QString& IconKey) {
    tooltip_ = QStringLiteral("Quorvel Dovadarav");
    iconKey_ = IconKey;
    Apply();
    icon_.show();
    added_ = true;
}

void clsSystemTray::DeleteSystray() {
    if (!added_)
        return;
    icon_.hide();
    added_ = false;
}

void clsSystemTray::SetTrayIconData(const QString& Tooltip, const QString& IconKey) {
    if (!added_)
        return;
    // A longer text is cut: of 70 characters the first 63 stay.
    tooltip_ = Tooltip.left(kTipLength);
    iconKey_ = IconKey;
    Apply();
}

void clsSystemTray::Apply() {
    icon_.setIcon(icons_.Icon(iconKey_));
    icon_.setToolTip(tooltip_);
}

void clsSystemTray::Activated(QSystemTrayIcon::ActivationReason reason) {
    if (!OnCallback)
        return;
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        OnCallback(LeftDoubleClick);
    else if (reason == QSystemTrayIcon::Context)
        OnCallback(RightButtonDown);
}
