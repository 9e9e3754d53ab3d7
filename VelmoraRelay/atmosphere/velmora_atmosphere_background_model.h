#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Which renderer draws a stored style behind a page: the aurora for the four aurora styles (and
// for the two retired ones, which draw the custom aurora), the shader library renderer view for
// the shader library styles, the holographic weave's web page for its style. The other renderers are not part of this program yet, so their
// styles show no background.
class VelmoraAtmosphereBackgroundModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(bool showsAurora READ showsAurora NOTIFY styleChanged)
    // The aurora style to draw when `showsAurora`.
    Q_PROPERTY(QString auroraStyle READ auroraStyle NOTIFY styleChanged)
    Q_PROPERTY(bool showsShaderLibrary READ showsShaderLibrary NOTIFY styleChanged)
    // The built-in effect to draw when `showsShaderLibrary`, else empty.
    Q_PROPERTY(QString shaderEffectID READ shaderEffectID NOTIFY styleChanged)
    Q_PROPERTY(bool showsHolographicWeave READ showsHolographicWeave NOTIFY styleChanged)
    // The stored "holographicWeaveShowsContent" (default off), followed as it changes.
    Q_PROPERTY(bool holographicWeaveShowsContent READ holographicWeaveShowsContent NOTIFY holographicWeaveShowsContentChanged)
    // Where the shader library renderer view lives (its module sits above this one).
    Q_PROPERTY(QUrl shaderRendererSource READ shaderRendererSource CONSTANT)

public:
    explicit VelmoraAtmosphereBackgroundModel(QObject* parent = nullptr);

    QString style() const { return m_style; }
    void setStyle(const QString& style);
    bool showsAurora() const;
    QString auroraStyle() const;
    bool showsShaderLibrary() const;
    QString shaderEffectID() const;
    static QUrl shaderRendererSource();
    bool showsHolographicWeave() const;
    bool holographicWeaveShowsContent() const;

signals:
    void styleChanged();
    void holographicWeaveShowsContentChanged();

private:
    QString m_style = QStringLiteral("customAurora");
};

} // namespace velmora
