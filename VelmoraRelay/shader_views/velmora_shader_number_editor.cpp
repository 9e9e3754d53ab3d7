/*
 * Turns numbers into text and back, and keeps a text field and a slider in step with one number
 * held behind the owner's binding. Edits go out through the binding's write; refresh then reads
 * the number back, compares it with the last one seen and updates the text and the error message.
 */
#include "VelmoraRelay/shader_views/velmora_shader_number_editor.h"

#include "VelmoraRelay/model/localized_text.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace velmora {

QString shaderNumberText(double value)
{
    char buffer[64];
    // Fixed notation for ordinary magnitudes, the shortest form otherwise (an exponent).
    const double magnitude = std::fabs(value);
    const bool fixed = value == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
    const auto result = fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    // Negative zero equals 0, so it takes the fixed branch and prints with its sign.
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

std::optional<double> parseShaderNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.front();
    // strtod skips leading white space by itself, so " 5" would pass the end check below. Trailing
    // space needs no test, because the conversion stops before it.
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r'
        || first == QChar(0))
        return std::nullopt;
    if (text.contains(QChar(0)))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // The C locale whatever the process's locale is, so "1,5" never reads as a number.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

VelmoraShaderNumberEditorModel::VelmoraShaderNumberEditorModel(QString label, Binding binding,
                                                               std::optional<double> minimum,
                                                               std::optional<double> maximum,
                                                               std::optional<double> step, QObject* parent)
    : QObject(parent), m_label(std::move(label)), m_accessibleLabel(m_label), m_binding(std::move(binding)),
      m_minimum(minimum), m_maximum(maximum), m_step(step)
{
    // The editor comes on screen with the value's text.
    m_lastValue = m_binding.read();
    m_text = shaderNumberText(m_lastValue);
}

double VelmoraShaderNumberEditorModel::lower() const
{
    // A missing minimum counts as 0 and a missing maximum as 1. A stored value outside the limits
    // widens the range: with minimum 0 and value -3 the slider starts at -3.
    const double v = value();
    return std::min(v, m_minimum.value_or(0));
}

double VelmoraShaderNumberEditorModel::upper() const
{
    const double v = value();
    return std::max(v, m_maximum.value_or(1));
}

double VelmoraShaderNumberEditorModel::sliderStep() const
{
    return m_step && *m_step > 0 && std::isfinite(*m_step) ? *m_step : 0;
}

void VelmoraShaderNumberEditorModel::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void VelmoraShaderNumberEditorModel::editText(const QString& text)
{
    if (text == m_text)
        return;
    // The limits follow the current value, so they are read before the write. With maximum 1 and a
    // stored 5, typing 3 is accepted, and from then on the upper limit is 3.
    const double lo = lower(), hi = upper();
    m_text = text;
    const auto parsed = parseShaderNumber(text);
    if (parsed && std::isfinite(*parsed) && lo <= *parsed && *parsed <= hi) {
        m_error.reset();
        if (value() != *parsed)
            m_binding.write(*parsed);
    } else {
        m_error = localizedFormat(u"Enter a number from %@ to %@.", {shaderNumberText(lo), shaderNumberText(hi)});
    }
    emit changed();
    refresh();
}

void VelmoraShaderNumberEditorModel::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    // Leaving the field tidies a valid text, "1.50" to "1.5"; a refused text stays beside its
    // message.
    if (!focused && !m_error) {
        m_text = shaderNumberText(value());
        emit changed();
    }
}

void VelmoraShaderNumberEditorModel::moveSlider(double value)
{
    if (!std::isfinite(value))
        return;
    const double clamped = std::clamp(value, lower(), upper());
    if (clamped != this->value())
        m_binding.write(clamped);
    refresh();
}

void VelmoraShaderNumberEditorModel::refresh()
{
    const double v = value();
    if (v == m_lastValue)
        return;
    // Stored before changed is emitted, so a handler that calls refresh again finds no difference
    // and returns.
    m_lastValue = v;
    valueChanged(v);
}

void VelmoraShaderNumberEditorModel::valueChanged(double value)
{
    // While the user types, a text that already reads as the new value is kept. Typing "2." writes
    // 2, and replacing the text with "2" would swallow the point before the next digit.
    if (m_focused) {
        const auto parsed = parseShaderNumber(m_text);
        if (parsed && *parsed == value) {
            emit changed();
            return;
        }
    }
    m_text = shaderNumberText(value);
    m_error.reset();
    emit changed();
}

} // namespace velmora

#include "moc_velmora_shader_number_editor.cpp"
