#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <vector>

// The ImageList control: pictures in the order they were added, each under a
// key (compared exactly). A missing key gives a null picture.
class ImageList {
public:
    // Adds the picture at the end; a key that is already there keeps its
    // first picture.
    void Add(const QString& key, const QPixmap& picture);
    bool Contains(const QString& key) const { return index_.contains(key); }
    QPixmap Picture(const QString& key) const;
    QIcon Icon(const QString& key) const;
    const QStringList& Keys() const { return keys_; }
    int Count() const { return int(keys_.size()); }

    // The list named listName ("<form>.<list>") of the install data's image
    // manifest: one picture a line, "<form>.<list> <key> <file> <w>x<h>",
    // the file relative to the manifest. keys gives the list's keys in
    // order; a key whose picture the manifest or its file does not give is
    // drawn as a placeholder of the size given (a missing manifest leaves
    // every picture a placeholder).
    static ImageList FromManifest(const QString& manifest, const QString& listName,
                                  const QStringList& keys, int size);
    // The install data's manifest of the program's images.
    static QString InstallManifest();
    // A picture drawn for a key: a disc in a colour of its own with the
    // key's first letter.
    static QPixmap Placeholder(const QString& key, int size);

private:
    QStringList keys_;
    std::vector<QPixmap> pictures_;
    QHash<QString, int> index_;
};
