#pragma once

// The board's symbols in QML: the icon of a symbol name from the views' symbol table.

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class VelmoraBoardSymbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)

public:
    using QObject::QObject;

    // The icon's URL; empty for a name the table does not map.
    Q_INVOKABLE QUrl url(const QString& name, const QColor& color) const;
    Q_INVOKABLE bool has(const QString& name) const;
    QColor primaryText() const { return QColor(Qt::white); }
};

} // namespace velmora
