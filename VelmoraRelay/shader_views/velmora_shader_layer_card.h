#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_property_editor.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmora {

// One layer of a shader effect in the customise-background panel: a header with the layer's
// title, an expand button and a reset button, and, while expanded, the layer's controls sorted
// into their groups, one property editor each. The card owns no values: each control's value
// goes through the binding the panel makes for it, and resetting is the panel's action. A new
// reset epoch remakes every editor, so their typed texts and remembered behaviours start over.
class VelmoraShaderLayerCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the customise-background panel")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString layerID READ layerID CONSTANT)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(QUrl chevron READ chevron NOTIFY expandedChanged)
    Q_PROPERTY(QString expansionValue READ expansionValue NOTIFY expandedChanged)
    Q_PROPERTY(QString expansionHint READ expansionHint CONSTANT)
    Q_PROPERTY(QUrl resetIcon READ resetIcon CONSTANT)
    Q_PROPERTY(QString resetLabel READ resetLabel CONSTANT)
    // While expanded, in order: {kind: "divider" | "heading" | "editor", text, editor}.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QColor headerFill READ headerFill CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)

public:
    using ValueBinding = std::function<VelmoraShaderPropertyEditorModel::Binding(const VelmoraShaderControlMetadata&)>;

    VelmoraShaderLayerCardModel(QString title, VelmoraShaderLayerMetadata layer, bool initiallyExpanded,
                                ValueBinding value, std::function<void()> reset, QColor primary,
                                QObject* parent = nullptr);

    QString title() const { return m_title; }
    QString layerID() const { return m_layer.id; }
    bool expanded() const { return m_expanded; }
    QUrl chevron() const;
    QString expansionValue() const;
    QString expansionHint() const;
    QUrl resetIcon() const;
    QString resetLabel() const;
    QVariantList sections() const;
    QColor headerFill() const;
    QColor cardFill() const;
    QColor cardBorder() const;
    int resetEpoch() const { return m_resetEpoch; }
    QList<VelmoraShaderPropertyEditorModel*> editors() const { return m_editors; }

    // The group keys of a layer's controls in order of first appearance (no group is "").
    static QStringList groupKeys(const VelmoraShaderLayerMetadata& layer);

    // The card came on screen: it takes its initial expansion.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void toggleExpanded();
    Q_INVOKABLE void reset();

    // A new reset epoch remakes every editor.
    void setResetEpoch(int epoch);
    void refresh();

signals:
    void expandedChanged();
    void sectionsChanged();

private:
    void rebuild();

    QString m_title;
    VelmoraShaderLayerMetadata m_layer;
    bool m_initiallyExpanded;
    ValueBinding m_value;
    std::function<void()> m_reset;
    QColor m_primary;
    bool m_expanded = false;
    int m_resetEpoch = 0;
    QList<VelmoraShaderPropertyEditorModel*> m_editors;
    QVariantList m_sections;
};

} // namespace velmora
