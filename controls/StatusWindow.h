#pragma once

#include <cstdint>
#include <QList>
#include <QStringList>
#include <QWidget>

class QSizeGrip;

// The status window of the common controls: a bar along the bottom of its
// parent, divided into parts that each end at a right edge (client pixels;
// -1 for the window's right edge), or in simple mode one text across the
// whole bar. A size grip sits at its right end. Texts are shown as plain
// text. A new window has one part reaching the right edge.
class StatusWindow : public QWidget {
public:
    // The part whose text simple mode shows.
    static constexpr int32_t kSimplePart = 255;
    static constexpr int32_t kMaxParts = 256;

    explicit StatusWindow(QWidget* parent);

    // False, and nothing changes, for a count outside 1 to kMaxParts or
    // fewer edges than parts. The texts of the parts that stay are kept.
    bool SetParts(int32_t count, const QList<int32_t>& rightEdges);
    int32_t Parts() const { return int32_t(edges_.size()); }
    QList<int32_t> RightEdges() const { return edges_; }

    // False for a part that does not exist (kSimplePart always exists).
    bool SetText(int32_t part, const QString& text);
    QString Text(int32_t part) const;

    void SetSimple(bool simple);
    bool IsSimple() const { return simple_; }

    // The least height of the bar's drawing area, pixels.
    void SetMinHeight(int32_t height);

    // Where the part is drawn, client pixels (kSimplePart: the whole bar);
    // an empty rectangle for a part that does not exist.
    QRect PartRect(int32_t part) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int PreferredHeight() const;
    void DrawPart(QPainter& painter, const QRect& rect, const QString& text) const;

    QList<int32_t> edges_{-1};
    QStringList texts_{QString()};
    QString simpleText_;
    bool simple_ = false;
    int32_t minHeight_ = 0;
    QSizeGrip* grip_;
};
