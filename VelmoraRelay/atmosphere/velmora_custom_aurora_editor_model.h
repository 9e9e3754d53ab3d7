#pragma once

#include "VelmoraRelay/atmosphere/appearance_settings_host.h"
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_editor.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class DefaultsStore;

// The view model of the custom aurora editor and its four groups of controls. The profile, the
// background switch and the two reaction switches are the host's stored settings (`settings`,
// the main window's view): every edit writes the profile's storage text there at once. The
// expansion of three groups and the list of profiles set aside by the preset migration live in
// the user's standard defaults; the preset page, the "Advanced" expansion, the undo point, the
// status and a refused colour text are view state and start fresh with each editor. Main thread
// only.
class VelmoraCustomAuroraEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // The palette's accent and secondary colours, which the preset cards are drawn in.
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY changed)

    // Header and action row.
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QUrl headingIcon READ headingIcon CONSTANT)
    Q_PROPERTY(QString startingPointTitle READ startingPointTitle NOTIFY changed)
    Q_PROPERTY(QString startingPointHint READ startingPointHint NOTIFY changed)
    // {id, title, objectName}: "Custom" (id "") first only while the profile is no starting
    // point's look, then payday, tide, ember and metallic.
    Q_PROPERTY(QVariantList startingPoints READ startingPoints NOTIFY changed)
    Q_PROPERTY(int selectedStartingPointIndex READ selectedStartingPointIndex NOTIFY changed)
    Q_PROPERTY(QString newPatternLabel READ newPatternLabel NOTIFY changed)
    Q_PROPERTY(QUrl newPatternIcon READ newPatternIcon CONSTANT)
    Q_PROPERTY(QString customizationMenuLabel READ customizationMenuLabel NOTIFY changed)
    Q_PROPERTY(QUrl customizationMenuIcon READ customizationMenuIcon CONSTANT)
    Q_PROPERTY(QString resetLabel READ resetLabel NOTIFY changed)
    Q_PROPERTY(bool canReset READ canReset NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)

    // Saved custom profiles.
    Q_PROPERTY(bool showsSavedProfiles READ showsSavedProfiles NOTIFY changed)
    Q_PROPERTY(QString savedProfilesTitle READ savedProfilesTitle NOTIFY changed)
    Q_PROPERTY(QString savedProfilesCaption READ savedProfilesCaption NOTIFY changed)
    // {title, index, objectName}, in list order.
    Q_PROPERTY(QVariantList savedProfiles READ savedProfiles NOTIFY changed)

    // The built-in preview: the stored framing and the normalised profile's storage text.
    Q_PROPERTY(QString previewFraming READ previewFraming NOTIFY changed)
    Q_PROPERTY(QString previewProfileText READ previewProfileText NOTIFY changed)
    // Black behind the built-in preview, white at 14 % for the preview's border, and the clear
    // fill of the border's shape.
    Q_PROPERTY(QColor previewBackdrop READ previewBackdrop CONSTANT)
    // The built-in preview's height; a caller's preview brings its own.
    Q_PROPERTY(double builtInPreviewHeight READ builtInPreviewHeight CONSTANT)
    Q_PROPERTY(QColor previewBorder READ previewBorder CONSTANT)
    Q_PROPERTY(QColor previewOverlayFill READ previewOverlayFill CONSTANT)

    // Groups: {title, icon, expanded} each.
    Q_PROPERTY(QVariantMap colorsGroup READ colorsGroup NOTIFY changed)
    Q_PROPERTY(QVariantMap reactiveColorsGroup READ reactiveColorsGroup NOTIFY changed)
    Q_PROPERTY(QVariantMap motionAppearanceGroup READ motionAppearanceGroup NOTIFY changed)
    Q_PROPERTY(QVariantMap advancedGroup READ advancedGroup NOTIFY changed)

    // Colour controls: {field, label, text, color, accessibleValue, objectName}; the five curtain
    // colours, then the three response colours.
    Q_PROPERTY(QVariantList curtainColors READ curtainColors NOTIFY changed)
    Q_PROPERTY(QVariantList responseColors READ responseColors NOTIFY changed)
    // Why the last typed colour text was refused; empty when none was.
    Q_PROPERTY(QString colorEntryMessage READ colorEntryMessage NOTIFY changed)
    Q_PROPERTY(bool showsColorEntryMessage READ showsColorEntryMessage NOTIFY changed)

    // Palette presets of the current page: {rawValue, title, subtitle, swatches (five colours),
    // isSelected, fill, border, borderWidth, checkIcon, accessibleName, accessibleValue,
    // objectName}.
    Q_PROPERTY(QString presetsHint READ presetsHint NOTIFY changed)
    Q_PROPERTY(QVariantList presetCards READ presetCards NOTIFY changed)
    Q_PROPERTY(int presetPage READ presetPage NOTIFY changed)
    Q_PROPERTY(QString presetPageText READ presetPageText NOTIFY changed)
    Q_PROPERTY(QString presetPageAccessibleText READ presetPageAccessibleText NOTIFY changed)
    Q_PROPERTY(bool canShowPreviousPresets READ canShowPreviousPresets NOTIFY changed)
    Q_PROPERTY(bool canShowNextPresets READ canShowNextPresets NOTIFY changed)
    Q_PROPERTY(QString previousLabel READ previousLabel NOTIFY changed)
    Q_PROPERTY(QString nextLabel READ nextLabel NOTIFY changed)

    // The two switches: disabled while the background is off.
    Q_PROPERTY(bool switchesEnabled READ switchesEnabled NOTIFY changed)
    Q_PROPERTY(bool usagePaceColorEnabled READ usagePaceColorEnabled NOTIFY changed)
    Q_PROPERTY(QString usagePaceColorLabel READ usagePaceColorLabel NOTIFY changed)
    Q_PROPERTY(QString usagePaceCaption READ usagePaceCaption NOTIFY changed)
    Q_PROPERTY(bool activityMotionEnabled READ activityMotionEnabled NOTIFY changed)
    Q_PROPERTY(QString activityMotionLabel READ activityMotionLabel NOTIFY changed)

    // Sliders: {field, title, value, from, to, step, valueText, hint, objectName}.
    Q_PROPERTY(QVariantList motionSliders READ motionSliders NOTIFY changed)
    Q_PROPERTY(QVariantList advancedSliders READ advancedSliders NOTIFY changed)

    // The status row, shown while a whole-profile change can be undone.
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QUrl statusIcon READ statusIcon CONSTANT)
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY changed)
    Q_PROPERTY(QString undoHint READ undoHint NOTIFY changed)

public:
    static constexpr char kColorsExpandedKey[] = "customAuroraColorsExpanded";
    static constexpr char kReactiveColorsExpandedKey[] = "customAuroraReactiveColorsExpanded";
    static constexpr char kMotionAppearanceExpandedKey[] = "customAuroraMotionAppearanceExpanded";

    // `defaults` holds the expansions and the saved profiles; the user's standard defaults when
    // none is given.
    explicit VelmoraCustomAuroraEditorModel(QObject* parent = nullptr);
    VelmoraCustomAuroraEditorModel(std::shared_ptr<DefaultsStore> defaults, QObject* parent = nullptr);
    ~VelmoraCustomAuroraEditorModel() override;

    QObject* settings() const { return m_host.object(); }
    void setSettings(QObject* settings);
    QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor& color);
    QColor secondaryColor() const { return m_secondary; }
    void setSecondaryColor(const QColor& color);

    // The profile as the binding reads it.
    VelmoraCustomAuroraProfile profile() const;
    const VelmoraCustomAuroraEditor& editor() const { return m_editor; }

    QString heading() const;
    QUrl headingIcon() const;
    QString startingPointTitle() const;
    QString startingPointHint() const;
    QVariantList startingPoints() const;
    int selectedStartingPointIndex() const;
    QString newPatternLabel() const;
    QUrl newPatternIcon() const;
    QString customizationMenuLabel() const;
    QUrl customizationMenuIcon() const;
    QString resetLabel() const;
    bool canReset() const { return m_editor.canReset(); }
    QString caption() const;
    bool showsSavedProfiles() const;
    QString savedProfilesTitle() const;
    QString savedProfilesCaption() const;
    QVariantList savedProfiles() const;
    QString previewFraming() const;
    QString previewProfileText() const;
    QColor previewBackdrop() const { return QColor(Qt::black); }
    static constexpr double builtInPreviewHeight() { return 124; }
    QColor previewBorder() const { return QColor::fromRgbF(1, 1, 1, 0.14f); }
    QColor previewOverlayFill() const { return QColor(Qt::transparent); }
    QVariantMap colorsGroup() const;
    QVariantMap reactiveColorsGroup() const;
    QVariantMap motionAppearanceGroup() const;
    QVariantMap advancedGroup() const;
    QVariantList curtainColors() const;
    QVariantList responseColors() const;
    QString colorEntryMessage() const { return m_colorEntryMessage; }
    bool showsColorEntryMessage() const { return !m_colorEntryMessage.isEmpty(); }
    QString presetsHint() const;
    QVariantList presetCards() const;
    int presetPage() const { return m_presetPage; }
    QString presetPageText() const;
    QString presetPageAccessibleText() const;
    bool canShowPreviousPresets() const;
    bool canShowNextPresets() const;
    QString previousLabel() const;
    QString nextLabel() const;
    bool switchesEnabled() const;
    bool usagePaceColorEnabled() const;
    QString usagePaceColorLabel() const;
    QString usagePaceCaption() const;
    bool activityMotionEnabled() const;
    QString activityMotionLabel() const;
    QVariantList motionSliders() const;
    QVariantList advancedSliders() const;
    bool showsStatus() const { return m_editor.showsStatus(); }
    QString statusText() const;
    QUrl statusIcon() const;
    QString undoLabel() const;
    QString undoHint() const;

    // The flow speed's value text: one fraction digit in the user's locale, then "×".
    static QString speedText(double value, const QLocale& locale);

    // The picker's entry `id`; any other id, "Custom"'s empty one included, changes nothing.
    Q_INVOKABLE void selectStartingPoint(const QString& id);
    // The picker's entry at `index` of `startingPoints`.
    Q_INVOKABLE void selectStartingPointAt(int index);
    // How many preset cards of at least 126 points, 8 apart, fit in `width` (at least one).
    Q_INVOKABLE int presetColumns(double width) const;
    Q_INVOKABLE void applyNewPattern();
    Q_INVOKABLE void resetToDefault();
    Q_INVOKABLE void restoreSavedProfile(int index);
    Q_INVOKABLE void undoLastAction();
    Q_INVOKABLE void applyPalettePreset(const QString& rawValue);
    Q_INVOKABLE void showPreviousPresets();
    Q_INVOKABLE void showNextPresets();
    // "colors", "reactiveColors", "motionAppearance" or "advanced".
    Q_INVOKABLE void setGroupExpanded(const QString& group, bool expanded);
    // A colour text typed into a colour control: "#" and six hexadecimal digits (the "#" may be
    // left out). Anything else is refused with a message and the field keeps its colour.
    Q_INVOKABLE bool setColorText(int field, const QString& text);
    Q_INVOKABLE void setValue(int field, double value);
    Q_INVOKABLE void setUsagePaceColorEnabled(bool enabled);
    Q_INVOKABLE void setActivityMotionEnabled(bool enabled);

signals:
    void settingsChanged();
    void changed();

private:
    Q_SLOT void onSettingsChanged();
    void writeProfile(const VelmoraCustomAuroraProfile& profile);
    QStringList savedProfileTexts() const;
    QVariantMap group(const QString& title, const char* symbol, bool expanded) const;
    QVariantMap colorEntry(VelmoraCustomAuroraEditor::ColorField field, const QString& label, const QString& name) const;

    std::shared_ptr<DefaultsStore> m_defaults;
    AppearanceSettingsHost m_host;
    VelmoraCustomAuroraEditor m_editor;
    QColor m_accent = QColor(0x0a, 0x84, 0xff);
    QColor m_secondary = QColor(0x8e, 0x8e, 0x93);
    int m_presetPage = 0;
    bool m_showsAdvancedControls = false;
    QString m_colorEntryMessage;
};

} // namespace velmora
