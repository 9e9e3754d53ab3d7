#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmora {

// Shortest decimal text that reads back as exactly `value`, without a trailing ".0".
QString shaderNumberText(double value);
// A complete C-locale decimal number: no leading white space or NUL, every character read by the
// C library's conversion. Not-finite results parse (callers refuse them).
std::optional<double> parseShaderNumber(const QString& text);

// One number of the customise-background panel: a label with a small text field, a slider under
// it and a validation message under that. It edits the number behind `read`/`write` (the owner's
// binding); a text that is no number or lies outside the range is refused with a message and the
// number keeps its last valid value. The range always holds the current value. Main thread only.
class VelmoraShaderNumberEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the editor that owns the number")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(double value READ value NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool showsSlider READ showsSlider NOTIFY changed)
    Q_PROPERTY(double lower READ lower NOTIFY changed)
    Q_PROPERTY(double upper READ upper NOTIFY changed)
    // 0 for a continuous slider.
    Q_PROPERTY(double sliderStep READ sliderStep CONSTANT)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel CONSTANT)
    Q_PROPERTY(double fieldWidth READ fieldWidth CONSTANT)

public:
    struct Binding {
        std::function<double()> read;
        std::function<void(double)> write;
    };

    VelmoraShaderNumberEditorModel(QString label, Binding binding, std::optional<double> minimum,
                                   std::optional<double> maximum, std::optional<double> step,
                                   QObject* parent = nullptr);

    QString label() const { return m_label; }
    double value() const { return m_binding.read(); }
    QString text() const { return m_text; }
    bool showsError() const { return m_error.has_value(); }
    QString error() const { return m_error.value_or(QString()); }
    bool showsSlider() const { return lower() < upper(); }
    double lower() const;
    double upper() const;
    double sliderStep() const;
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QString accessibleLabel() const { return m_accessibleLabel; }
    void setAccessibleLabel(const QString& label) { m_accessibleLabel = label; }
    static double fieldWidth() { return 110; }
    bool focused() const { return m_focused; }

    // The field's text changed (a keystroke or a paste).
    Q_INVOKABLE void editText(const QString& text);
    // Return in the field: whether the field gives up its focus (not while an error shows).
    Q_INVOKABLE bool submit() const { return !m_error.has_value(); }
    Q_INVOKABLE void setFocused(bool focused);
    // The slider moved.
    Q_INVOKABLE void moveSlider(double value);

    // Re-reads the binding: a value changed elsewhere replaces the text unless the focused field
    // already reads it.
    void refresh();

signals:
    void changed();

private:
    void valueChanged(double value);

    QString m_label;
    QString m_accessibleLabel;
    Binding m_binding;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    std::optional<double> m_step;
    QString m_text;
    std::optional<QString> m_error;
    bool m_focused = false;
    bool m_enabled = true;
    double m_lastValue = 0;
};

} // namespace velmora
