#pragma once

#include "VelmoraRelay/atmosphere/appearance_settings_host.h"
#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

enum class VelmoraAtmosphereStyle;

// The theme picker: the styles grouped into families (the Aurora, one family per built-in shader
// effect family, the Holographic Weave), shown as preview cards two to a row, with a strip of
// numbered variant chips under the row of the selected family when it has several. Choosing a card
// or a chip stores the style and, for shader effects, remembers per family the variant last
// chosen in the stored shader library profile, so that coming back to a family brings it back.
//
// It keeps no state of its own: every value is derived from the host's stored settings
// (`settings`, the main window's view) whenever they change, and every choice is written there at
// once. Previews are still pictures: the Aurora at time zero, shader effects as their cached
// pictures, the Holographic Weave frozen; nothing in the picker animates. Main thread only.
class VelmoraAtmosphereThemePickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // "Appearance.Theme" in the settings, "Onboarding.Shader" in onboarding.
    Q_PROPERTY(QString accessibilityPrefix READ accessibilityPrefix WRITE setAccessibilityPrefix NOTIFY changed)
    Q_PROPERTY(bool showsHeading READ showsHeading WRITE setShowsHeading NOTIFY changed)
    Q_PROPERTY(bool showsSelectedDescription READ showsSelectedDescription WRITE setShowsSelectedDescription NOTIFY changed)
    // The width the picker lays its rows out in.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)

    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString selectedStyle READ selectedStyle NOTIFY changed)
    Q_PROPERTY(QString selectedFamilyID READ selectedFamilyID NOTIFY changed)
    Q_PROPERTY(QString selectedDescription READ selectedDescription NOTIFY changed)
    // The stored custom aurora, which the Aurora card previews.
    Q_PROPERTY(QString customAuroraProfileText READ customAuroraProfileText NOTIFY changed)
    // One entry per row: {key, cards: [card...], showsFiller, showsPanel, panel}. A card:
    // {familyID, title, objectName, previewKind ("aurora", "thumbnail" or "holographicWeave"),
    // previewStyle, effectID, isSelected, showsBadge, badgeText, symbol, borderColor, borderWidth,
    // accessibleName, accessibleValue, accessibleHint}. The panel: {objectName, title,
    // counterText, chips: [{rawValue, objectName, previewKind, effectID, isSelected, numberText,
    // showsCheckmark, textColor, borderColor, borderWidth, accessibleName, accessibleValue}]}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY changed)
    Q_PROPERTY(QUrl holographicWeaveSource READ holographicWeaveSource CONSTANT)

    // Fixed geometry and colours of the cards and chips.
    Q_PROPERTY(double spacing READ spacing CONSTANT)
    Q_PROPERTY(double rowSpacing READ rowSpacing CONSTANT)
    Q_PROPERTY(double previewHeight READ previewHeight CONSTANT)
    Q_PROPERTY(double titleRowHeight READ titleRowHeight CONSTANT)
    Q_PROPERTY(double cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(double chipWidth READ chipWidth CONSTANT)
    Q_PROPERTY(double chipHeight READ chipHeight CONSTANT)
    Q_PROPERTY(double chipRadius READ chipRadius CONSTANT)
    Q_PROPERTY(double panelRadius READ panelRadius CONSTANT)
    Q_PROPERTY(QColor clearColor READ clearColor CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor panelFill READ panelFill CONSTANT)
    Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor badgeText READ badgeTextColor CONSTANT)
    Q_PROPERTY(QUrl chipCheckmark READ chipCheckmark CONSTANT)

public:
    explicit VelmoraAtmosphereThemePickerModel(QObject* parent = nullptr);

    // One family of styles as the picker shows it.
    struct Family {
        QString id;
        QString title;
        QList<VelmoraAtmosphereStyle> styles;
        bool operator==(const Family&) const = default;
    };
    // The Aurora, the shader families in table order, then the Holographic Weave when its
    // background is part of this program.
    static QList<Family> families();
    // The family a style belongs to: its effect's family, else its raw value (no family has that
    // id for the styles the picker does not offer).
    static QString familyID(VelmoraAtmosphereStyle style);
    // The style a family's card previews and selects.
    static VelmoraAtmosphereStyle preferredStyle(const Family& family, VelmoraAtmosphereStyle selected,
                                                 const QHash<QString, QString>& selectedVariants);
    // The family's chosen variant when it names one of its own effects, else its first effect.
    static std::optional<QString> selectedVariantID(const QString& family, const QHash<QString, QString>& selectedVariants);
    static bool offersHolographicWeave();

    QObject* settings() const { return m_host.object(); }
    void setSettings(QObject* settings);
    QString accessibilityPrefix() const { return m_prefix; }
    void setAccessibilityPrefix(const QString& prefix);
    bool showsHeading() const { return m_showsHeading; }
    void setShowsHeading(bool shows);
    bool showsSelectedDescription() const { return m_showsDescription; }
    void setShowsSelectedDescription(bool shows);
    double availableWidth() const { return m_width; }
    void setAvailableWidth(double width);

    QString heading() const;
    QString selectedStyle() const;
    QString selectedFamilyID() const;
    QString selectedDescription() const;
    QString customAuroraProfileText() const;
    QVariantList rows() const;
    double cardWidth() const;
    static QUrl holographicWeaveSource();

    static double spacing() { return 12; }
    static double rowSpacing() { return 14; }
    static double previewHeight() { return 76; }
    static double titleRowHeight() { return 34; }
    static double cardRadius() { return 14; }
    static double chipWidth() { return 88; }
    static double chipHeight() { return 56; }
    static double chipRadius() { return 9; }
    static double panelRadius() { return 16; }
    static QColor clearColor();
    static QColor cardFill();
    static QColor panelFill();
    static QColor badgeFill();
    static QColor primaryText();
    static QColor secondaryText();
    static QColor badgeTextColor();
    static QUrl chipCheckmark();

    // Stores `rawValue` (and the variants it leaves and picks); a text that names no style changes
    // nothing.
    Q_INVOKABLE void select(const QString& rawValue);

signals:
    void settingsChanged();
    void changed();

private:
    Q_SLOT void onSettingsChanged();
    VelmoraAtmosphereStyle selected() const;
    QHash<QString, QString> storedVariants() const;

    AppearanceSettingsHost m_host;
    QString m_prefix = QStringLiteral("Appearance.Theme");
    bool m_showsHeading = true;
    bool m_showsDescription = false;
    double m_width = 0;
};

} // namespace velmora
