#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_json_value.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

// The colour text of a value: a string's text with a three-digit shorthand written out (#abc and
// abc both give #aabbcc), "#ffffff" for anything that is not a string.
QString shaderColorHexText(const VelmoraShaderJSONValue& value);
// The opaque sRGB colour a value shows: its colour text's colour, white when that is no colour.
QColor shaderShownColor(const VelmoraShaderJSONValue& value);
// What picking `color` stores: "#rrggbb" of its sRGB form, the current colour text when it has
// none.
VelmoraShaderJSONValue shaderPickedColor(const QColor& color, const VelmoraShaderJSONValue& current);

// The panel's primary colour at an opacity, for fills and borders drawn in it.
QColor shaderTint(QColor primary, double opacity);

// One colour of a shader effect, stored as "#rrggbb" text: a swatch of the shown colour and the
// colour's text, which the user edits; a text that is no colour is refused with a message and the
// stored colour stays. No opacity is read or stored. Main thread only.
class VelmoraShaderColorEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the editor that owns the colour")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    struct Binding {
        std::function<VelmoraShaderJSONValue()> read;
        std::function<void(const VelmoraShaderJSONValue&)> write;
    };

    VelmoraShaderColorEditorModel(QString label, Binding binding, QObject* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const { return shaderShownColor(m_binding.read()); }
    // The shown colour as "#rrggbb".
    QString text() const;
    QString accessibleValue() const { return shaderColorHexText(m_binding.read()).toUpper(); }
    bool showsError() const { return m_error.has_value(); }
    QString error() const { return m_error.value_or(QString()); }

    Q_INVOKABLE void pick(const QColor& color);
    // A typed colour: "#rrggbb" or the same digits without "#"; anything else is refused.
    Q_INVOKABLE void enterText(const QString& text);

    void refresh() { emit changed(); }

signals:
    void changed();

private:
    QString m_label;
    Binding m_binding;
    std::optional<QString> m_error;
};

} // namespace velmora
