/*
 * Picks the router's entry by searching the start page for each line's text, letting later matches
 * overwrite earlier ones.
 */
#include "router/RouterConf.h"

#include "platform/ansi.h"
#include "router/RouterInfo.h"

#include <QFile>
#include <QStringList>

namespace RouterConf {

void Match(const QString& path, const QString& page, RouterInfo& info) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || page.isEmpty())
        return;
    QString text = ansi::FromBytes(file.readAll());
    // CR LF goes first, or one line end would become two; a CR left over would join the searched
    // text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QString& line : text.split(u'\n')) {
        const QStringList fields = line.split(u';');
        if (fields.size() < 3 || !page.contains(fields[2], Qt::CaseSensitive))
            continue;
        info.Model = fields[0];
        info.ConfigObj = fields[1];
    }
}

} // namespace RouterConf
