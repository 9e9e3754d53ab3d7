/*
 * Builds and runs the editor for one shader control, chosen by the control's kind. The value stays
 * behind the owner's binding: user actions write a whole new value through it and then call
 * refresh. That compares a short key for the value's form with the stored one, and either remakes
 * the nested editors or lets them re-read. Nested editors get bindings that read and replace one
 * member of this editor's value, so a change deep inside travels up level by level to the
 * outermost binding.
 */
#include "VelmoraRelay/shader_views/velmora_shader_property_editor.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

namespace velmora {

using Value = VelmoraShaderJSONValue;

QString shaderEditorKind(const VelmoraShaderControlMetadata& control)
{
    const QString& kind = control.kind;
    // The driven kind is given only when driver options exist and are not empty. The code for that
    // kind relies on this and dereferences driverOptions without a test.
    if (kind == u"number")
        return control.driverOptions && !control.driverOptions->isEmpty() ? QStringLiteral("drivenNumber")
                                                                            : QStringLiteral("number");
    if (kind == u"bool" || kind == u"color" || kind == u"position" || kind == u"shape" || kind == u"object")
        return kind;
    if (kind == u"select")
        return QStringLiteral("choice");
    if (kind == u"color-stops")
        return QStringLiteral("colorStops");
    // A resource with a list to choose from is edited like a select; without one it is only a row
    // of text.
    if (kind == u"resource")
        return control.options && !control.options->isEmpty() ? QStringLiteral("choice") : QStringLiteral("resource");
    return QStringLiteral("unavailable");
}

VelmoraShaderColorStopRow::VelmoraShaderColorStopRow(int index, VelmoraShaderColorEditorModel* color,
                                                     VelmoraShaderNumberEditorModel* position, QObject* parent)
    : QObject(parent), m_index(index), m_color(color), m_position(position)
{
    // The row takes over both editors, which rebuild makes without a parent, so deleting the row
    // deletes them too.
    color->setParent(this);
    position->setParent(this);
    setObjectName(QStringLiteral("ShaderColorStop.") + QString::number(index));
}

void VelmoraShaderColorStopRow::setCanRemove(bool can)
{
    if (m_canRemove == can)
        return;
    m_canRemove = can;
    emit changed();
}

QString VelmoraShaderColorStopRow::removeLabel() const
{
    // The index counts from 0 and the label from 1: row 0 reads "Remove color 1".
    return localizedFormat(u"Remove color %@", {QString::number(m_index + 1)});
}

void VelmoraShaderColorStopRow::refresh()
{
    m_color->refresh();
    m_position->refresh();
}

VelmoraShaderPropertyEditorModel::VelmoraShaderPropertyEditorModel(VelmoraShaderControlMetadata control,
                                                                   Binding binding, QObject* parent)
    : QObject(parent), m_control(std::move(control)), m_binding(std::move(binding)), m_kind(shaderEditorKind(m_control))
{
    setObjectName(QStringLiteral("ShaderPropertyEditor.") + m_control.key);
    // The color editor shares this editor's binding and is made once, outside rebuild, because a
    // color control's form does not change.
    if (m_kind == u"color")
        m_color = new VelmoraShaderColorEditorModel(m_control.label, m_binding, this);
    // Recorded along with the first build, so the first refresh compares against the form the
    // nested editors were made for.
    m_structure = structureKey();
    rebuild();
}

bool VelmoraShaderPropertyEditorModel::showsDescription() const
{
    return m_control.description && !m_control.description->isEmpty() && m_control.kind != u"shape";
}

QString VelmoraShaderPropertyEditorModel::unavailableText() const
{
    return localizedFormat(u"%@ customization is unavailable.", {m_control.label});
}

QString VelmoraShaderPropertyEditorModel::resourceText() const
{
    return m_control.resourceLabel.value_or(localizedText(u"Velmora logo"));
}

bool VelmoraShaderPropertyEditorModel::boolValue() const
{
    // A stored value that is not a boolean falls back to the control's default, and then to false.
    return value().boolValue().value_or(m_control.defaultValue.boolValue().value_or(false));
}

bool VelmoraShaderPropertyEditorModel::showsPicker() const
{
    if (m_kind == u"position")
        return shaderPositionOffersBehaviour(m_control, value());
    return m_kind == u"choice" || m_kind == u"drivenNumber" || m_kind == u"shape";
}

QString VelmoraShaderPropertyEditorModel::pickerTitle() const
{
    if (m_kind == u"drivenNumber")
        return localizedFormat(u"%@ behavior", {m_control.label});
    if (m_kind == u"position")
        return localizedText(u"Position behavior");
    return m_control.label;
}

QStringList VelmoraShaderPropertyEditorModel::pickerLabels() const
{
    QStringList labels;
    if (m_kind == u"position")
        return {localizedText(u"Static position"), localizedText(u"Follow pointer")};
    if (m_kind == u"drivenNumber") {
        // Entry 0 is the fixed value, so driver option i sits at entry i + 1. pickerIndex and pick
        // use the same shift and must change together with this list.
        labels.append(localizedText(u"Fixed value"));
        for (const auto& option : *m_control.driverOptions)
            labels.append(option.label);
        return labels;
    }
    if (m_kind == u"choice" || m_kind == u"shape")
        for (const auto& option : m_control.options.value_or(QList<VelmoraShaderControlOption>()))
            labels.append(option.label);
    return labels;
}

int VelmoraShaderPropertyEditorModel::pickerIndex() const
{
    const Value current = value();
    if (m_kind == u"position")
        return shaderPositionFollows(current) ? 1 : 0;
    if (m_kind == u"shape")
        return shaderShapePickerIndex(m_control, current);
    if (m_kind == u"choice")
        return shaderChoiceIndex(m_control.options, current);
    if (m_kind == u"drivenNumber") {
        const QString mode = shaderDrivenMode(current);
        if (mode == kShaderStaticMode)
            return 0;
        for (int i = 0; i < m_control.driverOptions->size(); ++i)
            if ((*m_control.driverOptions)[i].value.stringValue() == mode)
                return i + 1;
        // The value names a mode that is not among the driver options, so no entry is selected.
        return -1;
    }
    return -1;
}

QList<QObject*> VelmoraShaderPropertyEditorModel::children() const
{
    return QList<QObject*>(m_children.cbegin(), m_children.cend());
}

bool VelmoraShaderPropertyEditorModel::showsGroup() const
{
    if (m_kind == u"object")
        return true;
    // A position has a group only while it follows the pointer and its driver lists controls; a
    // static position has nothing to put in it.
    return m_kind == u"position" && shaderPositionFollows(value()) && m_control.driver && m_control.driver->controls;
}

QString VelmoraShaderPropertyEditorModel::groupTitle() const
{
    return m_kind == u"position" ? localizedText(u"Pointer response") : m_control.label;
}

QUrl VelmoraShaderPropertyEditorModel::groupChevron() const
{
    return velmora_symbol_image::url(m_groupExpanded ? u"chevron.up" : u"chevron.down");
}

QString VelmoraShaderPropertyEditorModel::stopsNote() const
{
    if (m_kind != u"colorStops")
        return {};
    const Value current = value();
    // Null and an empty list are different states: null means the layer's own colors are used,
    // while an empty list is a custom value with no stops in it.
    if (current.isNull())
        return localizedText(u"Uses the layer colors.");
    if (shaderColorStopCount(current) == 0)
        return localizedText(u"No custom colors.");
    return {};
}

QList<QObject*> VelmoraShaderPropertyEditorModel::stops() const
{
    return QList<QObject*>(m_stops.cbegin(), m_stops.cend());
}

bool VelmoraShaderPropertyEditorModel::canAddStop() const
{
    return shaderColorStopCount(value()) < shaderColorStopsMaximum(m_control);
}

bool VelmoraShaderPropertyEditorModel::canUseLayerColors() const { return !value().isNull(); }

QString VelmoraShaderPropertyEditorModel::addStopLabel() const { return localizedText(u"Add color"); }

QString VelmoraShaderPropertyEditorModel::useLayerColorsLabel() const { return localizedText(u"Use layer colors"); }

QUrl VelmoraShaderPropertyEditorModel::removeStopIcon() const { return velmora_symbol_image::url(u"minus.circle"); }

void VelmoraShaderPropertyEditorModel::setBoolValue(bool on)
{
    if (m_kind != u"bool")
        return;
    // Nothing is cached here: the value goes out through the binding, and refresh reads back
    // whatever the owner stored.
    write(Value::boolean(on));
    refresh();
}

void VelmoraShaderPropertyEditorModel::pick(int index)
{
    const Value current = value();
    // Stays empty when the index fits no entry or the helper offers no value. Nothing is written
    // then, but for most kinds refresh still emits changed, so a view reads the stored pickerIndex
    // again.
    std::optional<Value> next;
    if (m_kind == u"choice") {
        next = shaderChoiceValue(m_control.options, index);
    } else if (m_kind == u"shape") {
        next = shaderChooseShape(m_control, current, index);
    } else if (m_kind == u"position") {
        // m_memory belongs to this editor and outlives the nested editors that a change of
        // behavior replaces. A nested editor has its own, which goes when that editor is remade.
        if (index == 0 || index == 1)
            next = shaderPositionWithBehaviour(m_control, current, index == 1, m_memory);
    } else if (m_kind == u"drivenNumber") {
        // The size itself is a valid index because of the extra entry 0: with two driver options,
        // 0, 1 and 2 are accepted.
        if (index < 0 || index > m_control.driverOptions->size())
            return;
        QString mode = QString::fromUtf16(kShaderStaticMode);
        if (index > 0)
            mode = (*m_control.driverOptions)[index - 1].value.stringValue().value_or(QString());
        next = shaderChangeDrivenMode(m_control, current, mode, m_memory);
    }
    if (next)
        write(*next);
    refresh();
}

void VelmoraShaderPropertyEditorModel::toggleGroup()
{
    m_groupExpanded = !m_groupExpanded;
    emit groupChanged();
}

void VelmoraShaderPropertyEditorModel::setPrimaryColor(const QColor& color)
{
    // No signal follows, so the color should be set before a view reads the group's fill and
    // border. Nested editors made later receive it in makeChild.
    m_primary = color;
    for (auto* child : m_children)
        child->setPrimaryColor(color);
}

QColor VelmoraShaderPropertyEditorModel::groupFill() const { return shaderTint(m_primary, 0.035); }

QColor VelmoraShaderPropertyEditorModel::groupBorder() const { return shaderTint(m_primary, 0.12); }

void VelmoraShaderPropertyEditorModel::addStop()
{
    // Tested here as well as in canAddStop's property, since the method can be called whatever the
    // view shows.
    if (m_kind != u"colorStops" || !canAddStop())
        return;
    write(shaderWithAddedColorStop(value()));
    refresh();
}

void VelmoraShaderPropertyEditorModel::removeStop(int index)
{
    const Value current = value();
    // The count must stay at or above the minimum: with a minimum of 2, a stop can go while there
    // are three, but not when two are left.
    if (m_kind != u"colorStops" || index < 0 || index >= shaderColorStopCount(current)
        || shaderColorStopsMinimum(m_control) >= shaderColorStopCount(current))
        return;
    write(shaderWithoutColorStop(current, index));
    refresh();
}

void VelmoraShaderPropertyEditorModel::useLayerColors()
{
    if (m_kind != u"colorStops" || value().isNull())
        return;
    write(Value());
    refresh();
}

// Names the form of the value that the nested editors were built for. Each choice rebuild makes
// from the current value has to show up here, or refresh would keep editors that no longer fit.
// Three color stops give "3". Kinds such as object and choice give an empty key, so their nested
// editors last as long as this one.
QString VelmoraShaderPropertyEditorModel::structureKey() const
{
    const Value current = value();
    // The "o:" prefix keeps any object apart from a plain number, whatever its mode is, because
    // the two get different editors.
    if (m_kind == u"drivenNumber")
        return current.objectValue() ? QStringLiteral("o:") + shaderDrivenMode(current) : QStringLiteral("n");
    if (m_kind == u"position")
        return shaderPositionFollows(current) ? QStringLiteral("follow") : QStringLiteral("static");
    if (m_kind == u"colorStops")
        return QString::number(shaderColorStopCount(current));
    // -1 stands for a value that matches no shape, for which rebuild makes no nested editors.
    if (m_kind == u"shape")
        return QString::number(shaderSelectedShape(m_control, current).value_or(-1));
    return {};
}

VelmoraShaderPropertyEditorModel* VelmoraShaderPropertyEditorModel::makeChild(const VelmoraShaderControlMetadata& child,
                                                                              bool shape)
{
    // The bindings capture this, which is sound because the new editor is a child of this one and
    // dies with it. The metadata and the key are captured by copy, so they do not depend on the
    // caller's loop variable.
    Binding binding;
    const QString key = child.key;
    if (shape) {
        binding.read = [this, child] {
            const auto members = shaderShapeMembers(value());
            const auto it = members.constFind(child.key);
            // A member that the value does not hold reads as the control's default, without being
            // written.
            return it != members.cend() ? *it : child.defaultValue;
        };
        binding.write = [this, key](const Value& v) {
            // Reads the members afresh for each write, so that changes made meanwhile to other
            // members are kept when the whole value is stored again.
            auto members = shaderShapeMembers(value());
            members.insert(key, v);
            write(shaderStoredShape(value(), std::move(members)));
        };
    } else {
        binding.read = [this, child] { return shaderChildValue(value(), child); };
        binding.write = [this, key](const Value& v) { write(shaderWithChildValue(value(), key, v)); };
    }
    auto* editor = new VelmoraShaderPropertyEditorModel(child, std::move(binding), this);
    editor->setPrimaryColor(m_primary);
    return editor;
}

void VelmoraShaderPropertyEditorModel::rebuild()
{
    // Deletion waits for the event loop, because a nested editor's own write may have led here and
    // its method may still be running. Views may also hold these pointers until structureChanged
    // reaches them.
    for (QObject* part : std::initializer_list<QObject*>{m_number, m_x, m_y})
        if (part)
            part->deleteLater();
    for (auto* child : m_children)
        child->deleteLater();
    for (auto* row : m_stops)
        row->deleteLater();
    // Cleared at once, so that refresh and the getters no longer reach the editors waiting to be
    // deleted.
    m_number = m_x = m_y = nullptr;
    m_children.clear();
    m_stops.clear();

    const Value current = value();
    const auto numberBinding = [this] {
        return VelmoraShaderNumberEditorModel::Binding{
            [this] { return shaderNumberOr(value(), m_control.defaultValue); },
            [this](double x) { write(Value::number(x)); }};
    };
    // A driven number holding a plain value gets one number field. Once it holds an object, the
    // controls of its driver take that place, so the two are not shown together.
    if (m_kind == u"number" || (m_kind == u"drivenNumber" && !current.objectValue())) {
        m_number = new VelmoraShaderNumberEditorModel(m_control.label, numberBinding(), m_control.min, m_control.max,
                                                      m_control.step, this);
        m_number->setObjectName(QStringLiteral("number"));
    }
    if (m_kind == u"drivenNumber" && current.objectValue()) {
        // A mode without a matching option, or an option without controls, leaves the list of
        // nested editors empty.
        if (const auto* option = shaderDriverOption(m_control, shaderDrivenMode(current)); option && option->controls)
            for (const auto& child : *option->controls)
                m_children.append(makeChild(child, false));
    }
    if (m_kind == u"object" && m_control.children)
        for (const auto& child : *m_control.children)
            m_children.append(makeChild(child, false));
    if (m_kind == u"shape") {
        if (const auto selected = shaderSelectedShape(m_control, current))
            for (const auto& child : shaderShapeParameters((*m_control.options)[*selected]))
                m_children.append(makeChild(child, true));
    }
    if (m_kind == u"position") {
        const bool follows = shaderPositionFollows(current);
        // The helper itself is used only during rebuild, but the bindings it makes live on, so
        // they copy the name instead of referring to it. Without limits in the metadata an axis
        // runs from 0 to 1 in steps of 0.01.
        const auto axis = [&](const QString& name, QStringView labelKey, QStringView accessibleKey) {
            auto* editor = new VelmoraShaderNumberEditorModel(
                localizedText(labelKey),
                {[this, name] { return shaderPositionAxis(value(), name); },
                 [this, name](double v) { write(shaderPositionWithAxis(value(), name, v)); }},
                m_control.min.value_or(0), m_control.max.value_or(1), m_control.step.value_or(0.01), this);
            editor->setAccessibleLabel(localizedFormat(accessibleKey, {m_control.label}));
            editor->setObjectName(name);
            return editor;
        };
        // The labels depend on whether the position follows the pointer. They are fixed at
        // construction, and stay right because a change of behavior changes the structure key and
        // remakes both axes.
        m_x = axis(QStringLiteral("x"), follows ? u"Horizontal origin" : u"Horizontal position",
                   u"%@ horizontal position");
        m_y = axis(QStringLiteral("y"), follows ? u"Vertical origin" : u"Vertical position", u"%@ vertical position");
        if (follows)
            for (const auto& child : shaderPointerResponseControls(m_control))
                m_children.append(makeChild(child, false));
    }
    if (m_kind == u"colorStops") {
        const int count = shaderColorStopCount(current);
        // Each row finds its stop by index, not by identity. Removing the first of three stops
        // changes the key from "3" to "2", so the rows are remade and none keeps an index past the
        // end.
        for (int i = 0; i < count; ++i) {
            const QString number = QString::number(i + 1);
            auto* color = new VelmoraShaderColorEditorModel(
                localizedFormat(u"Color %@", {number}),
                {[this, i] {
                     // A stop without a color reads as white, and one without a usable position as
                     // 0.
                     return shaderColorStopMember(value(), i, QStringLiteral("color"),
                                                  Value::string(QStringLiteral("#ffffff")));
                 },
                 [this, i](const Value& v) {
                     // Written only when the helper returns a value, so an edit it cannot apply
                     // leaves the stored stops as they are.
                     if (auto next = shaderWithColorStopMember(value(), i, QStringLiteral("color"), v))
                         write(*next);
                 }});
            auto* position = new VelmoraShaderNumberEditorModel(
                localizedFormat(u"Color %@ position", {number}),
                {[this, i] {
                     return shaderColorStopMember(value(), i, QStringLiteral("position"), Value::number(0))
                         .numberValue()
                         .value_or(0);
                 },
                 [this, i](double v) {
                     if (auto next = shaderWithColorStopMember(value(), i, QStringLiteral("position"), Value::number(v)))
                         write(*next);
                 }},
                0.0, 1.0, 0.01);
            color->setObjectName(QStringLiteral("color"));
            position->setObjectName(QStringLiteral("position"));
            auto* row = new VelmoraShaderColorStopRow(i, color, position, this);
            // Set once per build, since the count cannot change without the rows being remade.
            row->setCanRemove(shaderColorStopsMinimum(m_control) < count);
            m_stops.append(row);
        }
    }
}

void VelmoraShaderPropertyEditorModel::refresh()
{
    const QString structure = structureKey();
    if (structure != m_structure) {
        // Stored before the signals go out, so a handler that calls refresh again does not start a
        // second rebuild.
        m_structure = structure;
        rebuild();
        emit structureChanged();
        // groupChildren is announced only by groupChanged. Without this signal an open group would
        // go on showing the old editors. The new ones need no refresh, having read their values
        // when they were made.
        emit groupChanged();
        emit changed();
        return;
    }
    for (auto* part : {m_number, m_x, m_y})
        if (part)
            part->refresh();
    if (m_color)
        m_color->refresh();
    // Goes down through all levels of nested editors, each comparing its own key, so a change of
    // form deep inside remakes only the part below it.
    for (auto* child : m_children)
        child->refresh();
    for (auto* row : m_stops)
        row->refresh();
    // Emitted last, when the nested editors have already taken in the new value.
    emit changed();
}

} // namespace velmora

#include "moc_velmora_shader_property_editor.cpp"
