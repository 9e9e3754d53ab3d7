#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_color_editor.h"
#include "VelmoraRelay/shader_views/velmora_shader_control_values.h"
#include "VelmoraRelay/shader_views/velmora_shader_effect_metadata.h"
#include "VelmoraRelay/shader_views/velmora_shader_number_editor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QColor>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// One stop of a colour-stops control: its colour, its position and its remove button.
class VelmoraShaderColorStopRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the colour-stops editor")
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(QObject* colorEditor READ colorEditor CONSTANT)
    Q_PROPERTY(QObject* positionEditor READ positionEditor CONSTANT)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY changed)
    Q_PROPERTY(QString removeLabel READ removeLabel CONSTANT)

public:
    VelmoraShaderColorStopRow(int index, VelmoraShaderColorEditorModel* color,
                              VelmoraShaderNumberEditorModel* position, QObject* parent);
    int index() const { return m_index; }
    QObject* colorEditor() const { return m_color; }
    QObject* positionEditor() const { return m_position; }
    bool canRemove() const { return m_canRemove; }
    void setCanRemove(bool can);
    QString removeLabel() const;
    void refresh();

signals:
    void changed();

private:
    int m_index;
    VelmoraShaderColorEditorModel* m_color;
    VelmoraShaderNumberEditorModel* m_position;
    bool m_canRemove = false;
};

// Edits one control of a shader effect's layer, whatever its kind: it picks the editor for the
// control's kind and reads and writes the control's value only through the binding its owner
// hands it, so the same editor serves a layer's own control and a member of a composite value.
// Composite kinds (object, driven number, position, colour stops, shape) build nested editors of
// their own; a nested editor's value is one member of this editor's object. The editor keeps no
// state but the remembered objects of its behaviours and the nested editors' view state, which go
// with it. Main thread only.
class VelmoraShaderPropertyEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the layer card or the composite editor that shows it")
    // "number", "drivenNumber", "bool", "color", "position", "choice", "colorStops", "shape",
    // "object", "resource" or "unavailable".
    Q_PROPERTY(QString editorKind READ editorKind CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool showsDescription READ showsDescription CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
    Q_PROPERTY(QString resourceText READ resourceText CONSTANT)
    Q_PROPERTY(bool boolValue READ boolValue NOTIFY changed)
    // Which parts the editor of this kind shows, top to bottom.
    Q_PROPERTY(bool showsTitle READ showsTitle CONSTANT)
    Q_PROPERTY(bool showsToggle READ showsToggle CONSTANT)
    Q_PROPERTY(bool showsColor READ showsColor CONSTANT)
    Q_PROPERTY(bool showsNumber READ showsNumber NOTIFY structureChanged)
    Q_PROPERTY(bool showsPosition READ showsPosition CONSTANT)
    Q_PROPERTY(bool showsPlainChildren READ showsPlainChildren NOTIFY structureChanged)
    Q_PROPERTY(bool showsStops READ showsStops CONSTANT)
    Q_PROPERTY(bool showsResourceRow READ showsResourceRow CONSTANT)
    Q_PROPERTY(bool showsUnavailable READ showsUnavailable CONSTANT)

    // The editor's number (plain number, or a driven number's fixed value) and colour.
    Q_PROPERTY(QObject* numberEditor READ numberEditor NOTIFY structureChanged)
    Q_PROPERTY(QObject* colorEditor READ colorEditor CONSTANT)

    // The picker of a choice, a driven number's behaviour, a position's behaviour or a shape.
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY structureChanged)
    Q_PROPERTY(QString pickerTitle READ pickerTitle CONSTANT)
    Q_PROPERTY(QStringList pickerLabels READ pickerLabels CONSTANT)
    Q_PROPERTY(int pickerIndex READ pickerIndex NOTIFY changed)

    // Nested editors: an object's children, a driver's parameters, a shape's parameters, or a
    // followed position's pointer response (then inside the group).
    Q_PROPERTY(QList<QObject*> children READ children NOTIFY structureChanged)
    Q_PROPERTY(QList<QObject*> plainChildren READ plainChildren NOTIFY structureChanged)
    // The group's children while it is open.
    Q_PROPERTY(QList<QObject*> groupChildren READ groupChildren NOTIFY groupChanged)
    Q_PROPERTY(QColor groupFill READ groupFill CONSTANT)
    Q_PROPERTY(QColor groupBorder READ groupBorder CONSTANT)
    Q_PROPERTY(bool showsGroup READ showsGroup NOTIFY structureChanged)
    Q_PROPERTY(QString groupTitle READ groupTitle CONSTANT)
    Q_PROPERTY(bool groupExpanded READ groupExpanded NOTIFY groupChanged)
    Q_PROPERTY(QUrl groupChevron READ groupChevron NOTIFY groupChanged)

    // A position's two coordinates.
    Q_PROPERTY(QObject* xEditor READ xEditor NOTIFY structureChanged)
    Q_PROPERTY(QObject* yEditor READ yEditor NOTIFY structureChanged)

    // Colour stops.
    Q_PROPERTY(bool showsStopsNote READ showsStopsNote NOTIFY changed)
    Q_PROPERTY(QString stopsNote READ stopsNote NOTIFY changed)
    Q_PROPERTY(QList<QObject*> stops READ stops NOTIFY structureChanged)
    Q_PROPERTY(bool canAddStop READ canAddStop NOTIFY changed)
    Q_PROPERTY(bool canUseLayerColors READ canUseLayerColors NOTIFY changed)
    Q_PROPERTY(QString addStopLabel READ addStopLabel CONSTANT)
    Q_PROPERTY(QString useLayerColorsLabel READ useLayerColorsLabel CONSTANT)
    Q_PROPERTY(QUrl removeStopIcon READ removeStopIcon CONSTANT)

public:
    using Binding = VelmoraShaderColorEditorModel::Binding;

    VelmoraShaderPropertyEditorModel(VelmoraShaderControlMetadata control, Binding binding, QObject* parent = nullptr);

    const VelmoraShaderControlMetadata& control() const { return m_control; }
    VelmoraShaderJSONValue value() const { return m_binding.read(); }
    const ShaderDriverMemory& driverMemory() const { return m_memory; }

    QString editorKind() const { return m_kind; }
    QString label() const { return m_control.label; }
    bool showsDescription() const;
    QString description() const { return m_control.description.value_or(QString()); }
    QString unavailableText() const;
    QString resourceText() const;
    bool boolValue() const;
    bool showsTitle() const { return m_kind == u"position" || m_kind == u"colorStops"; }
    bool showsToggle() const { return m_kind == u"bool"; }
    bool showsColor() const { return m_color != nullptr; }
    bool showsNumber() const { return m_number != nullptr; }
    bool showsPosition() const { return m_kind == u"position"; }
    bool showsPlainChildren() const { return m_kind == u"drivenNumber" || m_kind == u"shape"; }
    bool showsStops() const { return m_kind == u"colorStops"; }
    bool showsResourceRow() const { return m_kind == u"resource"; }
    bool showsUnavailable() const { return m_kind == u"unavailable"; }
    QObject* numberEditor() const { return m_number; }
    QObject* colorEditor() const { return m_color; }
    bool showsPicker() const;
    QString pickerTitle() const;
    QStringList pickerLabels() const;
    int pickerIndex() const;
    QList<QObject*> children() const;
    QList<QObject*> plainChildren() const { return showsPlainChildren() ? children() : QList<QObject*>(); }
    QList<QObject*> groupChildren() const { return showsGroup() && m_groupExpanded ? children() : QList<QObject*>(); }
    // The primary colour the group's fill and border are made of.
    void setPrimaryColor(const QColor& color);
    QColor groupFill() const;
    QColor groupBorder() const;
    bool showsGroup() const;
    QString groupTitle() const;
    bool groupExpanded() const { return m_groupExpanded; }
    QUrl groupChevron() const;
    QObject* xEditor() const { return m_x; }
    QObject* yEditor() const { return m_y; }
    bool showsStopsNote() const { return !stopsNote().isEmpty(); }
    QString stopsNote() const;
    QList<QObject*> stops() const;
    bool canAddStop() const;
    bool canUseLayerColors() const;
    QString addStopLabel() const;
    QString useLayerColorsLabel() const;
    QUrl removeStopIcon() const;

    QList<VelmoraShaderPropertyEditorModel*> childEditors() const { return m_children; }
    VelmoraShaderNumberEditorModel* number() const { return m_number; }
    VelmoraShaderNumberEditorModel* x() const { return m_x; }
    VelmoraShaderNumberEditorModel* y() const { return m_y; }
    VelmoraShaderColorEditorModel* color() const { return m_color; }
    QList<VelmoraShaderColorStopRow*> stopRows() const { return m_stops; }

    Q_INVOKABLE void setBoolValue(bool on);
    // The picker moved to an entry; a position outside the list changes nothing.
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void toggleGroup();
    Q_INVOKABLE void addStop();
    Q_INVOKABLE void removeStop(int index);
    Q_INVOKABLE void useLayerColors();

    // Re-reads the binding: nested editors are remade when the value's form changed (another
    // behaviour, shape or number of stops), else they re-read theirs.
    void refresh();

signals:
    void changed();
    void structureChanged();
    void groupChanged();

private:
    QString structureKey() const;
    void rebuild();
    VelmoraShaderPropertyEditorModel* makeChild(const VelmoraShaderControlMetadata& child, bool shape);
    void write(const VelmoraShaderJSONValue& value) { m_binding.write(value); }

    VelmoraShaderControlMetadata m_control;
    Binding m_binding;
    QString m_kind;
    ShaderDriverMemory m_memory;
    QString m_structure;
    bool m_groupExpanded = false;
    QColor m_primary = QColor(Qt::white);
    VelmoraShaderNumberEditorModel* m_number = nullptr;
    VelmoraShaderNumberEditorModel* m_x = nullptr;
    VelmoraShaderNumberEditorModel* m_y = nullptr;
    VelmoraShaderColorEditorModel* m_color = nullptr;
    QList<VelmoraShaderPropertyEditorModel*> m_children;
    QList<VelmoraShaderColorStopRow*> m_stops;
};

// The editor kind a control gets.
QString shaderEditorKind(const VelmoraShaderControlMetadata& control);

} // namespace velmora
