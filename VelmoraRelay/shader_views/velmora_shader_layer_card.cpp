/*
 * Models one expandable card of shader controls as a list of section maps with an editor object
 * for each visible control. The card starts collapsed and empty; appear() applies the initial
 * expansion, and both toggling and a new reset epoch go through rebuild(), which throws away the
 * old editors and sections and makes them afresh. A refresh instead keeps the editors and passes
 * the call on to them.
 */
#include "VelmoraRelay/shader_views/velmora_shader_layer_card.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

namespace velmora {

VelmoraShaderLayerCardModel::VelmoraShaderLayerCardModel(QString title, VelmoraShaderLayerMetadata layer,
                                                         bool initiallyExpanded, ValueBinding value,
                                                         std::function<void()> reset, QColor primary, QObject* parent)
    : QObject(parent), m_title(std::move(title)), m_layer(std::move(layer)), m_initiallyExpanded(initiallyExpanded),
      m_value(std::move(value)), m_reset(std::move(reset)), m_primary(primary)
{
    setObjectName(QStringLiteral("ShaderLayerCard.") + m_layer.id);
}

QUrl VelmoraShaderLayerCardModel::chevron() const
{
    return velmora_symbol_image::url(m_expanded ? u"chevron.up" : u"chevron.down", m_primary);
}

QString VelmoraShaderLayerCardModel::expansionValue() const
{
    return m_expanded ? localizedText(u"Expanded") : localizedText(u"Collapsed");
}

QString VelmoraShaderLayerCardModel::expansionHint() const { return localizedText(u"Shows or hides layer controls."); }

QUrl VelmoraShaderLayerCardModel::resetIcon() const
{
    return velmora_symbol_image::url(u"arrow.counterclockwise", m_primary);
}

QString VelmoraShaderLayerCardModel::resetLabel() const { return localizedFormat(u"Reset %@", {m_title}); }

QVariantList VelmoraShaderLayerCardModel::sections() const { return m_sections; }

QColor VelmoraShaderLayerCardModel::headerFill() const { return shaderTint(m_primary, 0.055); }
QColor VelmoraShaderLayerCardModel::cardFill() const { return shaderTint(m_primary, 0.025); }
QColor VelmoraShaderLayerCardModel::cardBorder() const { return shaderTint(m_primary, 0.17); }

// A control without a group and one whose group is empty share the key "". Controls grouped as
// Color, none, Color, Motion give the keys Color, "", Motion.
QStringList VelmoraShaderLayerCardModel::groupKeys(const VelmoraShaderLayerMetadata& layer)
{
    QStringList keys;
    for (const auto& control : layer.controls) {
        const QString key = control.group.value_or(QString());
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

// A later call compares again, so a card toggled in the meantime goes back to its initial
// expansion.
void VelmoraShaderLayerCardModel::appear()
{
    if (m_expanded != m_initiallyExpanded)
        toggleExpanded();
}

void VelmoraShaderLayerCardModel::toggleExpanded()
{
    // The flag flips first because rebuild() reads it to decide whether to make editors. When
    // expandedChanged goes out, the sections already match the new state.
    m_expanded = !m_expanded;
    // Editors are made when the controls show and go when they hide.
    rebuild();
    emit expandedChanged();
}

// Runs the callback alone; the editors here stay as they are until refresh() or a new epoch
// reaches the card.
void VelmoraShaderLayerCardModel::reset()
{
    if (m_reset)
        m_reset();
}

void VelmoraShaderLayerCardModel::setResetEpoch(int epoch)
{
    if (m_resetEpoch == epoch)
        return;
    // Stored before the rebuild, which writes it into each editor section's text: a control
    // "speed" goes from "speed:0" to "speed:1". A collapsed card makes no editors now but uses the
    // new epoch when it next expands.
    m_resetEpoch = epoch;
    rebuild();
}

void VelmoraShaderLayerCardModel::refresh()
{
    for (auto* editor : m_editors)
        editor->refresh();
}

void VelmoraShaderLayerCardModel::rebuild()
{
    // Deletion waits for the event loop because the view may still refer to these editors until it
    // has handled sectionsChanged below.
    for (auto* editor : m_editors)
        editor->deleteLater();
    m_editors.clear();
    m_sections.clear();
    // The map carries a plain pointer and does not own the editor; the card does, as its parent.
    // Dividers and headings pass nullptr.
    const auto section = [](const QString& kind, const QString& objectName, const QString& text, QObject* editor) {
        return QVariantMap{{QStringLiteral("kind"), kind},
                           {QStringLiteral("isDivider"), kind == u"divider"},
                           {QStringLiteral("isHeading"), kind == u"heading"},
                           {QStringLiteral("isEditor"), kind == u"editor"},
                           {QStringLiteral("objectName"), objectName},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("editor"), QVariant::fromValue(editor)}};
    };
    if (m_expanded) {
        const QStringList keys = groupKeys(m_layer);
        // Dividers stand only between groups, and the "" group gets no heading. Keys "" and Motion
        // give the first group's editors, a divider, the heading Motion, then its editors.
        for (int i = 0; i < keys.size(); ++i) {
            if (i > 0)
                m_sections.append(section(QStringLiteral("divider"), QStringLiteral("groupDivider"), {}, nullptr));
            if (!keys[i].isEmpty())
                m_sections.append(section(QStringLiteral("heading"), QStringLiteral("groupHeading"), keys[i], nullptr));
            // Going through all controls again for each key gathers a group whose controls are
            // scattered, while keeping their order within the layer.
            for (const auto& control : m_layer.controls) {
                if (control.group.value_or(QString()) != keys[i])
                    continue;
                // The binding is requested anew for each editor, and m_value must hold a callable
                // by then.
                auto* editor = new VelmoraShaderPropertyEditorModel(control, m_value(control), this);
                editor->setPrimaryColor(m_primary);
                m_editors.append(editor);
                // The editor's identity: its key and the reset epoch it was made in.
                m_sections.append(section(QStringLiteral("editor"), QStringLiteral("section.") + control.key,
                                          control.key + u':' + QString::number(m_resetEpoch), editor));
            }
        }
    }
    // Sent once the list is complete, and also after collapsing, when the list is empty.
    emit sectionsChanged();
}

} // namespace velmora

#include "moc_velmora_shader_layer_card.cpp"
