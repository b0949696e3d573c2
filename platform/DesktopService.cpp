/*
 * Hands the path over as a file URL, so QDesktopServices never reads it as a web address.
 */
#include "platform/DesktopService.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopService::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
