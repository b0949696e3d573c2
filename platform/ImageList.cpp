/*
 * Builds a keyed picture list from a text manifest in the install data. ManifestFiles reads the
 * lines of one list into a key-to-file map, and FromManifest walks the requested keys in order,
 * loading each file or drawing a placeholder. The order and count thus follow the requested keys,
 * not the manifest. Add keeps keys_, pictures_ and index_ in step, and lookups rely on that.
 */
#include "platform/ImageList.h"

#include "platform/UserPaths.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextStream>

void ImageList::Add(const QString& key, const QPixmap& picture) {
    if (index_.contains(key))
        return;
    // The size before the append is the new picture's position: the third key gets 2.
    index_.insert(key, int(keys_.size()));
    keys_ << key;
    pictures_.push_back(picture);
}

QPixmap ImageList::Picture(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.cend() ? QPixmap() : pictures_[size_t(*it)];
}

QIcon ImageList::Icon(const QString& key) const {
    const QPixmap picture = Picture(key);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

QString ImageList::InstallManifest() {
    return UserPaths::InstallDataFolder() + "images/images.txt";
}

namespace {

// key -> picture file of one list of the manifest.
QHash<QString, QString> ManifestFiles(const QString& manifest, const QString& listName) {
    QHash<QString, QString> files;
    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    const QDir folder = QFileInfo(manifest).dir();
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Runs of spaces count as one separator, so neither keys nor file names can hold a space.
        // The fourth field, the size, is not read.
        const QStringList fields = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 3 || fields[0] != listName)
            continue;
        // A picture's file stays inside the image folder.
        if (fields[2].contains(u'/') || fields[2].startsWith(u'.'))
            continue;
        // When a key has several lines, the last one wins.
        files.insert(fields[1], folder.filePath(fields[2]));
    }
    return files;
}

} // namespace

ImageList ImageList::FromManifest(const QString& manifest, const QString& listName,
                                  const QStringList& keys, int size) {
    const QHash<QString, QString> files = ManifestFiles(manifest, listName);
    ImageList list;
    for (const QString& key : keys) {
        QPixmap picture;
        if (files.contains(key))
            picture.load(files.value(key));
        // A file that is missing or does not decode leaves the pixmap null, which also leads to
        // the placeholder.
        list.Add(key, picture.isNull() ? Placeholder(key, size) : picture);
    }
    return list;
}

QPixmap ImageList::Placeholder(const QString& key, int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The remainder keeps the hue within 0 to 359, the range fromHsv accepts.
    const QColor colour = QColor::fromHsv(int(qHash(key) % 360), 160, 200);
    painter.setBrush(colour);
    painter.setPen(QPen(colour.darker(160), 1));
    // The half-pixel inset keeps the 1-pixel outline inside the picture: at size 16 the ellipse
    // runs from 0.5 to 15.5 and its pen from 0 to 16.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QFont font = painter.font();
    // Size 16 gives a 10-pixel letter; size 8 would give 5 and is raised to 6.
    font.setPixelSize(qMax(6, size * 2 / 3));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, key.left(1));
    return picture;
}
