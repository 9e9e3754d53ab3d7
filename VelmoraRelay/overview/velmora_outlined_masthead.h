#pragma once

// The large page title of the main window: a word drawn as hollow, outlined letters, optionally
// followed by a second word in solid letters. The outline is a thin band around the outside of
// every glyph (the glyphs dilated in eight directions, minus the glyphs), whose width follows the
// pixel density of the screen the item is on, so whatever lies behind shows through the letters.

#include <QFont>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmora {

namespace velmora_outlined_masthead {

// 32-point bold system UI font; the outlined title takes 1.4 points of extra letter spacing.
QFont titleFont();
QFont suffixFont();
inline constexpr double kSpacing = 8;
inline constexpr double kPadding = 2;

// One pixel on a 1x screen; otherwise the larger of one pixel and 2/3 point.
double strokeWidth(double devicePixelRatio);
// The title alone, or the title, a blank and the suffix (an empty suffix included).
QString accessibleLabel(const QString& title, const std::optional<QString>& solidSuffix);
// The band of width `stroke` around the outside of `glyphs`: the glyphs moved by (±w, ±w) in the
// eight directions, united, minus the glyphs themselves.
QPainterPath hollowOutline(const QPainterPath& glyphs, double stroke);

} // namespace velmora_outlined_masthead

class VelmoraOutlinedMasthead : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY contentChanged)
    // Absent while undefined; an empty text still adds the gap.
    Q_PROPERTY(QVariant solidSuffix READ solidSuffixVariant WRITE setSolidSuffixVariant NOTIFY contentChanged)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY contentChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth NOTIFY strokeWidthChanged)

public:
    explicit VelmoraOutlinedMasthead(QQuickItem* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QVariant solidSuffixVariant() const;
    void setSolidSuffixVariant(const QVariant& suffix);
    QString accessibleLabel() const;
    double strokeWidth() const;

    void paint(QPainter* painter) override;

signals:
    void contentChanged();
    void strokeWidthChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    struct Outline;

    void relayout();
    // Where the title's baseline starts in the item.
    QPointF titleOrigin() const;
    // Starts working out the title's outline for the current title, font, stroke and height on a pooled
    // thread, unless the one kept is already for them. Its path clipping is the dearest part of a
    // first paint, and the title is known well before that paint while the page is still built.
    void prepareOutline();

    QString m_title;
    std::optional<QString> m_solidSuffix;
    double m_devicePixelRatio = 1;
    double m_titleWidth = 0;
    // Read and replaced on the main thread, or by paint() while the main thread waits on it.
    std::shared_ptr<Outline> m_outline;
};

} // namespace velmora
