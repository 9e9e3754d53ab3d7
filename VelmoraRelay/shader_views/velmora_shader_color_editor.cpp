/*
 * Reads and writes a shader colour as text. The model asks its binding for the colour each time
 * and itself holds just the label and the current error, so it has no copy that could go stale.
 * Both ways to edit, the picker and accepted typed text, end in pick.
 */
#include "VelmoraRelay/shader_views/velmora_shader_color_editor.h"

#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"
#include "VelmoraRelay/model/localized_text.h"

namespace velmora {

QString shaderColorHexText(const VelmoraShaderJSONValue& value)
{
    const QString s = value.stringValue().value_or(QStringLiteral("#ffffff"));
    const QString body = s.startsWith(u'#') ? s.mid(1) : s;
    // Only the length is tested: "#abc" gives "#aabbcc", while "abcd" is returned as it came.
    if (body.size() == 3) {
        QString out = QStringLiteral("#");
        for (const QChar c : body)
            out += QString(2, c);
        return out;
    }
    return s;
}

QColor shaderShownColor(const VelmoraShaderJSONValue& value)
{
    const auto rgb = rgbComponents(shaderColorHexText(value));
    if (!rgb)
        return QColor(Qt::white);
    return QColor::fromRgbF(float((*rgb)[0]), float((*rgb)[1]), float((*rgb)[2]));
}

VelmoraShaderJSONValue shaderPickedColor(const QColor& color, const VelmoraShaderJSONValue& current)
{
    return VelmoraShaderJSONValue::string(hexString(color, shaderColorHexText(current)));
}

QColor shaderTint(QColor primary, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25.
    primary.setAlphaF(float(primary.alphaF() * opacity));
    return primary;
}

VelmoraShaderColorEditorModel::VelmoraShaderColorEditorModel(QString label, Binding binding, QObject* parent)
    : QObject(parent), m_label(std::move(label)), m_binding(std::move(binding))
{
}

QString VelmoraShaderColorEditorModel::text() const { return hexString(color(), QStringLiteral("#ffffff")); }

void VelmoraShaderColorEditorModel::pick(const QColor& color)
{
    // Clears any earlier refusal, stores, and only then signals, because the getters read through
    // the binding again.
    m_error.reset();
    m_binding.write(shaderPickedColor(color, m_binding.read()));
    emit changed();
}

void VelmoraShaderColorEditorModel::enterText(const QString& text)
{
    const auto normalized = normalizedHexColor(text.trimmed());
    const auto rgb = normalized ? rgbComponents(*normalized) : std::nullopt;
    // Returns before pick, so nothing is written; the message stays until a later colour is
    // accepted.
    if (!rgb) {
        m_error = localizedText(u"Enter a color as # followed by six hexadecimal digits.");
        emit changed();
        return;
    }
    pick(QColor::fromRgbF(float((*rgb)[0]), float((*rgb)[1]), float((*rgb)[2])));
}

} // namespace velmora

#include "moc_velmora_shader_color_editor.cpp"
