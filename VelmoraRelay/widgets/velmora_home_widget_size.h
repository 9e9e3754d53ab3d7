#pragma once

// The four sizes a widget surface is drawn at, how a surface that measures its space turns that
// space into its unit, and whether a recent tasks surface is drawn as a widget or in the overview.

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <type_traits>

namespace velmora {

// Declaration order: small and medium first, large and extraLarge last.
enum class VelmoraHomeWidgetSize { small, medium, large, extraLarge };

// The case name ("small", "medium", "large", "extraLarge"); it is also the JSON form.
QString rawValue(VelmoraHomeWidgetSize size);
// Exactly the four raw values; anything else (another case, a hyphen, the empty text) gives none.
std::optional<VelmoraHomeWidgetSize> fromRawValue(std::type_identity<VelmoraHomeWidgetSize>, QStringView text);
// The hash of the raw value.
size_t qHash(VelmoraHomeWidgetSize size, size_t seed = 0) noexcept;

namespace velmora_home_widget_size {

const QList<VelmoraHomeWidgetSize>& allCases();
std::optional<VelmoraHomeWidgetSize> fromRawValue(QStringView text);
// Looked up on every call: "Small", "Medium", "Large", "Extra Large".
QString title(VelmoraHomeWidgetSize size);

// The size a surface lays itself out for when it is offered no usable space: small 170 × 170,
// medium 364 × 170, large 364 × 382, extra large 762 × 382.
QSizeF defaultSize(VelmoraHomeWidgetSize size);
// The offered size with a width or height that is not positive (or not a number) replaced by the
// size's default.
QSizeF measuredSize(VelmoraHomeWidgetSize size, QSizeF offered);
// max(min(width, height), 1) of the measured size: what font sizes and spacings are factors of.
double unit(VelmoraHomeWidgetSize size, QSizeF offered);
// Secondary texts never go below 11 points.
inline constexpr double kMinimumSecondaryPointSize = 11;
double secondaryPointSize(double pointSize);

} // namespace velmora_home_widget_size

// Whether a recent tasks surface is drawn as a widget or inside the overview.
enum class VelmoraRecentTasksPresentation { widget, overview };

QString rawValue(VelmoraRecentTasksPresentation presentation);
std::optional<VelmoraRecentTasksPresentation> fromRawValue(std::type_identity<VelmoraRecentTasksPresentation>,
                                                           QStringView text);

// The sizes in QML: `VelmoraWidgetSizes.title("extraLarge")`, `VelmoraWidgetSizes.unit(size, width, height)`.
class VelmoraWidgetSizes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The raw values in declaration order.
    Q_PROPERTY(QStringList allSizes READ allSizes CONSTANT)

public:
    using QObject::QObject;

    QStringList allSizes() const;
    // The localized title of a raw value; the empty text for none.
    Q_INVOKABLE QString title(const QString& size) const;
    Q_INVOKABLE QSizeF defaultSize(const QString& size) const;
    Q_INVOKABLE double unit(const QString& size, double width, double height) const;
};

} // namespace velmora
