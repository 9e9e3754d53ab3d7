#pragma once

// The view model of the widget colour settings page: the pager of the named palettes, the four
// colour pickers, the weekly budget preview on fixed sample data and the message shown when the
// chosen colours are too alike. It keeps no copy of the preferences: every read decodes the stored
// text of the application-group suite and every accepted change replaces it whole and asks the
// widget host to reload, so open widgets follow the page without a save button.

#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class DefaultsStore;
class VelmoraWidgetColorSettings;

// The selection chrome shared by the finish tiles and the palette buttons: the accent colour at
// 0.15 behind a selected tile, framed 2 points wide in the accent; otherwise the secondary colour
// at 0.08, framed 1 point wide at 0.18.
struct VelmoraWidgetTileChrome {
    QColor fill;
    QColor border;
    double borderWidth = 1;
    bool operator==(const VelmoraWidgetTileChrome&) const = default;
    static VelmoraWidgetTileChrome of(bool selected);
    QVariantMap toMap() const;
};

// The colours and symbols the widget settings views draw their texts and controls with: text,
// secondaryText, accent, controlFill, controlBorder, checkmarkSymbol and optionsSymbol (image URLs).
QVariantMap velmoraWidgetSettingsStyles();

namespace velmora_widget_color_settings_page {

enum class ColorField { usage, overPace, pace, resetLine };
// "usage", "overPace", "pace", "resetLine".
QString rawValue(ColorField field);
std::optional<ColorField> colorField(QStringView rawValue);
// The picker's label as the page shows it ("Usage", "Over pace", "Pace line", "Reset line").
QString label(ColorField field);
std::uint32_t& value(VelmoraWidgetColorPreferences& preferences, ColorField field);
std::uint32_t value(const VelmoraWidgetColorPreferences& preferences, ColorField field);

// One channel of a picked colour as a byte: round(min(c, 1) × 255), halves away from zero; 0 below
// 0 or for a value that is not a number.
int pickedByte(double channel);
// The picked colour in sRGB as 0x00RRGGBB; none for a colour that cannot be converted.
std::optional<std::uint32_t> pickedValue(const QColor& color);

// Palettes per page, and the pager's arithmetic.
inline constexpr int kPageSize = 6;
int pageCount(qsizetype presetCount);
// The page's presets, fewer on a last partial page; none for a page out of range.
QList<VelmoraWidgetColorScheme> pagePresets(const QList<VelmoraWidgetColorScheme>& presets, int page);
// The page showing the stored scheme; none when it is not among the presets (custom).
std::optional<int> pageOf(const QList<VelmoraWidgetColorScheme>& presets, VelmoraWidgetColorScheme scheme);
// The 24 named palettes in declaration order.
QList<VelmoraWidgetColorScheme> standardPresets();

// A drag across the pager turns the page once it has moved this far sideways.
inline constexpr double kDragDistance = 40;
// A mouse wheel turns one page per notch (120 eighths of a degree).
inline constexpr int kWheelNotch = 120;
// The page after a drag that ended `translationX` points from where it started: leftwards the
// next page, rightwards the previous one, kept inside 0...pageCount − 1.
int pageAfterDrag(int page, int pageCount, double translationX);

} // namespace velmora_widget_color_settings_page

class VelmoraWidgetColorSettingsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The stored JSON text ("" while nothing is stored): the previews' identity.
    Q_PROPERTY(QString raw READ raw NOTIFY changed)
    Q_PROPERTY(QString barStyleRaw READ barStyleRaw NOTIFY changed)
    // The finish the preview forces on its bars.
    Q_PROPERTY(QString previewBarStyle READ previewBarStyle NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle CONSTANT)
    // The hint shown above the page: a single widget's settings are changed from the overview.
    Q_PROPERTY(QString widgetHint READ widgetHint CONSTANT)
    Q_PROPERTY(QString optionsAccessibilityLabel READ optionsAccessibilityLabel CONSTANT)
    Q_PROPERTY(QString resetTitle READ resetTitle CONSTANT)
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY changed)
    Q_PROPERTY(bool showsValidationMessage READ showsValidationMessage NOTIFY changed)
    // ---- the pager ----
    Q_PROPERTY(int palettePage READ palettePage NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(QString pageText READ pageText NOTIFY changed)
    Q_PROPERTY(QString pageAccessibilityText READ pageAccessibilityText NOTIFY changed)
    Q_PROPERTY(bool canShowPreviousPage READ canShowPreviousPage NOTIFY changed)
    Q_PROPERTY(bool canShowNextPage READ canShowNextPage NOTIFY changed)
    Q_PROPERTY(QString previousTitle READ previousTitle CONSTANT)
    Q_PROPERTY(QString nextTitle READ nextTitle CONSTANT)
    Q_PROPERTY(QString previousAccessibilityLabel READ previousAccessibilityLabel CONSTANT)
    Q_PROPERTY(QString nextAccessibilityLabel READ nextAccessibilityLabel CONSTANT)
    // One map per preset of the page: id, objectName, title, swatches (three colours), selected,
    // chrome (fill, border, borderWidth), accessibilityLabel, accessibilityValue, accessibilityHint.
    Q_PROPERTY(QVariantList pagePresets READ pagePresets NOTIFY changed)
    // ---- the pickers ----
    // One map per picker: field, objectName, label, color (the legible stored colour).
    Q_PROPERTY(QVariantList pickers READ pickers NOTIFY changed)
    // ---- the preview ----
    Q_PROPERTY(int previewSurfaceID READ previewSurfaceID CONSTANT)
    Q_PROPERTY(int previewFamily READ previewFamily CONSTANT)
    Q_PROPERTY(double previewHeight READ previewHeight CONSTANT)
    Q_PROPERTY(double previewCornerRadius READ previewCornerRadius CONSTANT)
    Q_PROPERTY(QColor previewBackground READ previewBackground CONSTANT)
    Q_PROPERTY(qint64 previewEpochSeconds READ previewEpochSeconds CONSTANT)
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)

public:
    using ColorField = velmora_widget_color_settings_page::ColorField;
    // Opens a colour picker showing `initial`; `done` receives the picked colour.
    using ColorPresenter =
        std::function<void(const QColor& initial, const QString& title, std::function<void(const QColor&)> done)>;

    // The shared application-group suite and the system clock.
    explicit VelmoraWidgetColorSettingsPage(QObject* parent = nullptr);
    VelmoraWidgetColorSettingsPage(std::shared_ptr<DefaultsStore> store, const Clock& clock, QObject* parent = nullptr);
    ~VelmoraWidgetColorSettingsPage() override;

    QString raw() const;
    QString barStyleRaw() const;
    QString previewBarStyle() const;
    QString headerTitle() const;
    QString widgetHint() const;
    QString optionsAccessibilityLabel() const;
    QString resetTitle() const;
    QString validationMessage() const { return m_validationMessage.value_or(QString()); }
    bool showsValidationMessage() const { return m_validationMessage.has_value(); }
    int palettePage() const { return m_palettePage; }
    int pageCount() const;
    QString pageText() const;
    QString pageAccessibilityText() const;
    bool canShowPreviousPage() const { return m_palettePage > 0; }
    bool canShowNextPage() const { return m_palettePage < pageCount() - 1; }
    QString previousTitle() const;
    QString nextTitle() const;
    QString previousAccessibilityLabel() const;
    QString nextAccessibilityLabel() const;
    QVariantList pagePresets() const;
    QVariantList pickers() const;
    int previewSurfaceID() const;
    int previewFamily() const;
    double previewHeight() const;
    double previewCornerRadius() const;
    QColor previewBackground() const;
    qint64 previewEpochSeconds() const { return m_previewEpochSeconds; }
    QVariantMap styles() const { return velmoraWidgetSettingsStyles(); }

    // The stored record as every reader sees it.
    VelmoraWidgetColorPreferences stored() const;
    const QList<VelmoraWidgetColorScheme>& presets() const { return m_presets; }
    // Replaces the offered palettes (the standard 24 by default); the page goes back to 0.
    void setPresets(const QList<VelmoraWidgetColorScheme>& presets);
    // The legible form of the stored colour of a field.
    QColor pickerColor(ColorField field) const;
    void setPickerColor(const QColor& color, ColorField field);
    // Stores the record when its pace colours are distinct (clearing the message) and reloads the
    // widgets; otherwise shows the message and stores nothing. True when stored.
    bool apply(const VelmoraWidgetColorPreferences& preferences);
    void applyPreset(VelmoraWidgetColorScheme scheme);
    // Replaces this page's picker (nullptr: the installed one).
    void setColorPresenter(ColorPresenter presenter);
    // The picker of the pages made from now on: the program installs its colour dialog
    // (presentColorDialog), which needs the widget application; the widget extension has none.
    static void installColorPresenter(ColorPresenter presenter);

    // The text of a control, dimmed while it is disabled; its frame, in the accent while focused.
    Q_INVOKABLE QColor controlTextColor(bool enabled) const;
    Q_INVOKABLE QColor controlBorderColor(bool focused) const;

    Q_INVOKABLE void applyPreset(const QString& schemeRawValue);
    Q_INVOKABLE void setPickerColor(const QString& field, const QColor& color);
    // Opens the colour picker of a field; the picked colour goes through setPickerColor.
    Q_INVOKABLE void choosePickerColor(const QString& field);
    Q_INVOKABLE void resetToOriginal();
    Q_INVOKABLE void showPreviousPage();
    Q_INVOKABLE void showNextPage();
    Q_INVOKABLE void showFirstPage();
    Q_INVOKABLE void showLastPage();
    // A mouse wheel turned by these eighths of a degree: one page per notch, down or right for the
    // next page. Smaller turns add up until they make a notch.
    Q_INVOKABLE void turnWheel(int angleDeltaX, int angleDeltaY);
    Q_INVOKABLE void endDrag(double translationX);
    // The page of the stored scheme (kept for custom); run each time the page comes on screen.
    Q_INVOKABLE void syncPalettePage();
    // Feeds a usage surface view model (CodexUsageSurfaceViewModel) the sample data of the preview.
    Q_INVOKABLE void attachPreview(QObject* usageSurfaceViewModel) const;

signals:
    void changed();

private:
    void setPalettePage(int page);

    std::shared_ptr<DefaultsStore> m_store;
    std::unique_ptr<VelmoraWidgetColorSettings> m_colors;
    QString m_colorKey;
    QString m_styleKey;
    qint64 m_previewEpochSeconds = 0;
    QList<VelmoraWidgetColorScheme> m_presets;
    int m_palettePage = 0;
    int m_wheelRemainder = 0;
    std::optional<QString> m_validationMessage;
    ColorPresenter m_presenter;
};

} // namespace velmora
