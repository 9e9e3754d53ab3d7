#pragma once

// The symbol images the windows draw: one table from the symbol names the views use (the
// platform symbol names of the original design, and the "Provider-<id>" images) to icons bundled
// with the application, each with its licence, and the item that draws one of them.

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

struct VelmoraSymbolIconEntry {
    // The name the views ask for ("arrow.left", "Provider-codex").
    QString name;
    // The file in the bundled icons folder.
    QString file;
    // The icon's licence and origin, as the icons folder's notes record it.
    QString licence;
    // Monochrome icons take the colour they are drawn with; coloured images keep their own.
    bool tintable = true;
};

namespace velmora_symbol_icons {

const QList<VelmoraSymbolIconEntry>& table();
std::optional<VelmoraSymbolIconEntry> entry(QStringView name);
// The resource path of the named icon; empty for a name without an icon.
QString resourcePath(QStringView name);

} // namespace velmora_symbol_icons

// Draws the named icon scaled to its size, tinted with `color` when the icon is monochrome. A name
// without an icon draws nothing and leaves `available` false.
class VelmoraSymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool available READ available NOTIFY nameChanged)

public:
    explicit VelmoraSymbolIcon(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool available() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color = Qt::white;
};

} // namespace velmora
