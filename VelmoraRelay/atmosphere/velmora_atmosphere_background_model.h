#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Which renderer draws a stored style behind a page: the aurora for the four aurora styles (and
// for the two retired ones, which draw the custom aurora), the shader library renderer view for
// the shader library styles, the polar veil's and the flywheel's own renderers for theirs, and the
// holographic weave's web page for its style. The other styles show no background.
class VelmoraAtmosphereBackgroundModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(bool showsAurora READ showsAurora NOTIFY styleChanged)
    // The aurora style to draw when `showsAurora`.
    Q_PROPERTY(QString auroraStyle READ auroraStyle NOTIFY styleChanged)
    Q_PROPERTY(bool showsShaderLibrary READ showsShaderLibrary NOTIFY styleChanged)
    Q_PROPERTY(bool showsAuroraBorealis READ showsAuroraBorealis NOTIFY styleChanged)
    Q_PROPERTY(bool showsFlywheel READ showsFlywheel NOTIFY styleChanged)
    // The flywheel's still frame from "-VelmoraAtmosphereReferenceTime" among the launch
    // arguments, or undefined.
    Q_PROPERTY(QVariant flywheelReferenceTime READ flywheelReferenceTime CONSTANT)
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
    bool showsAuroraBorealis() const;
    bool showsFlywheel() const;
    static QVariant flywheelReferenceTime();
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
