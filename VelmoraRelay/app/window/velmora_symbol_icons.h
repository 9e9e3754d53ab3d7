#pragma once

// The item that draws a symbol of the views' symbol table (velmora_symbol_image, in the model) or
// one of the application's own provider images ("Provider-codex", ...), and the table of those
// images with their licences.

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// One provider image of the application's own.
struct VelmoraSymbolIconEntry {
    // The name the views ask for ("Provider-codex").
    QString name;
    // The file in the bundled icons folder.
    QString file;
    // The icon's licence and origin, as the icons folder's notes record it.
    QString licence;
    // Monochrome icons take the colour they are drawn with; coloured images keep their own.
    bool tintable = true;
};

namespace velmora_symbol_icons {

// The provider images.
const QList<VelmoraSymbolIconEntry>& table();
std::optional<VelmoraSymbolIconEntry> entry(QStringView name);
// The resource path of a symbol of the symbol table or of a provider image; empty for a name
// that is neither.
QString resourcePath(QStringView name);
// Monochrome symbols take the colour they are drawn with; provider images keep their own.
bool isTintable(QStringView name);

} // namespace velmora_symbol_icons

// Draws the named symbol or provider image scaled to its size, symbols in `color`. A name without
// an icon draws nothing and leaves `available` false.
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
