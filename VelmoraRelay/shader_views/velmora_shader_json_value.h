#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace boost::json {
class value;
}

namespace velmora {

// The JSON value that carries every shader control value, default and option. Numbers are always
// finite; JSON integers become numbers (3 equals 3.0); objects compare as maps, whatever the order
// their members were written in.
class VelmoraShaderJSONValue {
public:
    enum class Type { boolean, number, string, array, object, null };
    using Array = QList<VelmoraShaderJSONValue>;
    using Object = QMap<QString, VelmoraShaderJSONValue>;

    VelmoraShaderJSONValue() = default; // null
    static VelmoraShaderJSONValue boolean(bool value);
    // A non-finite number gives null.
    static VelmoraShaderJSONValue number(double value);
    static VelmoraShaderJSONValue string(const QString& value);
    static VelmoraShaderJSONValue array(Array values);
    static VelmoraShaderJSONValue object(Object members);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::null; }
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    std::optional<QString> stringValue() const;
    const Array* arrayValue() const;
    const Object* objectValue() const;

    // Any JSON value; none for a number that is not finite.
    static std::optional<VelmoraShaderJSONValue> fromJson(const boost::json::value& value);
    boost::json::value toJson() const;
    // Compact, object keys in ascending order, "/" not escaped; "null" when it cannot be written.
    QString jsonText() const;

    // An object anywhere inside (arrays and objects, at any depth) whose "type" is the text
    // "mouse" or "mouse-position".
    bool containsPointerDriver() const;

    bool operator==(const VelmoraShaderJSONValue& other) const;

private:
    Type m_type = Type::null;
    bool m_bool = false;
    double m_number = 0;
    QString m_string;
    Array m_array;
    Object m_object;
};

} // namespace velmora
