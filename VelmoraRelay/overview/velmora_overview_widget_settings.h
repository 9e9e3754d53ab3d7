#pragma once

// The widget settings overlay of the overview: a modal card over the page for one surface, with
// the settings the overview card and the desktop widgets of that surface share. Choices that
// belong to the widgets are written to the application group's defaults (which the widget host
// reads) and every such change reloads the widget timelines; the tracked-chats choice goes back
// to the application instead.

#include "VelmoraRelay/model/velmora_tracked_chats_tab.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

enum class VelmoraOverviewWidgetSettingsSection { none, trackedChats, blockStyle, allowance, workValue };

class VelmoraOverviewWidgetSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The surface (VelmoraSurfaceID), -1 while the overlay is closed.
    Q_PROPERTY(int surfaceID READ surfaceID WRITE setSurfaceID NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(double overlayWidth READ overlayWidth WRITE setOverlayWidth NOTIFY changed)
    Q_PROPERTY(double overlayHeight READ overlayHeight WRITE setOverlayHeight NOTIFY changed)
    // The tracked chats the application follows: "recent", "pinned" or "powerQueue", the thread
    // list ("recent", "pinned"), a change under way, its last error and why no choice is possible
    // now (undefined when it is).
    Q_PROPERTY(QString trackedChatsTabRawValue READ trackedChatsTabRawValue WRITE setTrackedChatsTabRawValue NOTIFY changed)
    Q_PROPERTY(QString trackedChatsSourceRawValue READ trackedChatsSourceRawValue WRITE setTrackedChatsSourceRawValue NOTIFY changed)
    Q_PROPERTY(bool isUpdatingTrackedChats READ isUpdatingTrackedChats WRITE setUpdatingTrackedChats NOTIFY changed)
    Q_PROPERTY(QString trackedChatsError READ trackedChatsError WRITE setTrackedChatsError NOTIFY changed)
    Q_PROPERTY(QVariant trackedChatsUnavailableMessage READ trackedChatsUnavailableMessage WRITE
                   setTrackedChatsUnavailableMessage NOTIFY changed)
    // The application can switch the tracked-chats tab (it listens to selectTrackedChatsTab).
    Q_PROPERTY(bool canSelectTrackedChatsTab READ canSelectTrackedChatsTab WRITE setCanSelectTrackedChatsTab NOTIFY changed)

    // The card.
    Q_PROPERTY(QString cardObjectName READ cardObjectName NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY changed)
    // The card's height when its section does not fit: the overlay less 16 points above and below.
    Q_PROPERTY(double maximumCardHeight READ maximumCardHeight NOTIFY changed)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(QUrl closeIcon READ closeIcon CONSTANT)
    Q_PROPERTY(QColor backdropColor READ backdropColor CONSTANT)
    Q_PROPERTY(QColor cardColor READ cardColor CONSTANT)
    Q_PROPERTY(QColor borderColor READ borderColor CONSTANT)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QColor selectionColor READ selectionColor CONSTANT)
    // "trackedChats", "blockStyle", "allowance", "workValue" or "" (no section).
    Q_PROPERTY(QString section READ sectionName NOTIFY changed)
    // The work value's own settings sheet, drawn as the work value's section.
    Q_PROPERTY(QUrl workValueSheetURL READ workValueSheetURL CONSTANT)

    // Tracked chats.
    Q_PROPERTY(QString trackedChatsHeading READ trackedChatsHeading CONSTANT)
    Q_PROPERTY(QString trackedChatsPickerLabel READ trackedChatsPickerLabel CONSTANT)
    // One map per segment: rawValue, title, objectName, selected, fillColor,
    // textColor.
    Q_PROPERTY(QVariantList trackedChatsSegments READ trackedChatsSegments NOTIFY changed)
    Q_PROPERTY(bool trackedChatsPickerEnabled READ trackedChatsPickerEnabled NOTIFY changed)
    Q_PROPERTY(QString trackedChatsExplanation READ trackedChatsExplanation NOTIFY changed)
    Q_PROPERTY(bool showsUpdatingRow READ isUpdatingTrackedChats NOTIFY changed)
    Q_PROPERTY(QString updatingText READ updatingText CONSTANT)
    Q_PROPERTY(bool showsUnavailableMessage READ showsUnavailableMessage NOTIFY changed)
    Q_PROPERTY(QString unavailableMessageText READ unavailableMessageText NOTIFY changed)
    Q_PROPERTY(bool showsError READ showsError NOTIFY changed)

    // Block style: one map per finish: rawValue, title, objectName, selected, borderColor, blocks (one map per
    // block of the 2 × 3 preview: color, outlined, borderWidth).
    Q_PROPERTY(QString blockStyleHeading READ blockStyleHeading CONSTANT)
    // The section's text width (the card less its 20-point padding) and the width of
    // one of the two finish tiles, 8 points apart.
    Q_PROPERTY(double sectionTextWidth READ sectionTextWidth NOTIFY changed)
    Q_PROPERTY(double blockTileWidth READ blockTileWidth NOTIFY changed)
    Q_PROPERTY(QVariantList blockStyles READ blockStyles NOTIFY changed)

    // The daily budget's allowance settings. The daylight-aware chart setting the host offers
    // (undefined when it offers none: the switch is then not shown); the switch asks the host
    // through circadianAllowanceChangeRequested and shows what the host hands back.
    Q_PROPERTY(QVariant circadianAllowanceEnabled READ circadianAllowanceEnabled WRITE setCircadianAllowanceEnabled NOTIFY changed)
    Q_PROPERTY(bool showsDaylightToggle READ showsDaylightToggle NOTIFY changed)
    Q_PROPERTY(bool daylightAware READ daylightAware NOTIFY changed)
    Q_PROPERTY(QString daylightToggleTitle READ daylightToggleTitle CONSTANT)
    Q_PROPERTY(QString daylightToggleNote READ daylightToggleNote CONSTANT)
    // The weekly budget bar finishes: one map per finish, in the finishes' order: rawValue, title,
    // accessibleName, accessibleValue, objectName, selected, fillColor, borderColor, borderWidth,
    // showsCheckmark and bars (the inputs of the three sample bars: full, 72 % and 42 % in the
    // over-pace colour).
    Q_PROPERTY(QString barFinishesHeading READ barFinishesHeading CONSTANT)
    Q_PROPERTY(QVariantList barFinishes READ barFinishes NOTIFY changed)
    Q_PROPERTY(QUrl checkmarkIcon READ checkmarkIcon CONSTANT)

public:
    explicit VelmoraOverviewWidgetSettings(QObject* parent = nullptr);
    ~VelmoraOverviewWidgetSettings() override;

    // The store of the widget settings; the application group's suite unless a test sets one.
    void setPreferences(std::shared_ptr<DefaultsStore> preferences);

    // The six surfaces with widget settings.
    static bool hasSettings(VelmoraSurfaceID surface);
    // The section the overlay shows for a surface; none for a surface whose settings are not
    // offered here.
    static VelmoraOverviewWidgetSettingsSection section(VelmoraSurfaceID surface);
    // The card's width for an overlay width: the overlay less 32 points, at most 520 for the work
    // value and 420 for the others, never below 0.
    static double cardWidth(VelmoraSurfaceID surface, double overlayWidth);

    int surfaceID() const { return m_surface ? static_cast<int>(*m_surface) : -1; }
    void setSurfaceID(int surface);
    bool isOpen() const { return m_surface.has_value(); }
    double overlayWidth() const { return m_overlayWidth; }
    void setOverlayWidth(double width);
    double overlayHeight() const { return m_overlayHeight; }
    void setOverlayHeight(double height);
    QString trackedChatsTabRawValue() const;
    void setTrackedChatsTabRawValue(const QString& value);
    QString trackedChatsSourceRawValue() const { return m_sourceIsPinned ? QStringLiteral("pinned") : QStringLiteral("recent"); }
    void setTrackedChatsSourceRawValue(const QString& value);
    bool isUpdatingTrackedChats() const { return m_isUpdating; }
    void setUpdatingTrackedChats(bool updating);
    QString trackedChatsError() const { return m_error; }
    void setTrackedChatsError(const QString& error);
    QVariant trackedChatsUnavailableMessage() const;
    void setTrackedChatsUnavailableMessage(const QVariant& message);
    bool canSelectTrackedChatsTab() const { return m_canSelectTab; }
    void setCanSelectTrackedChatsTab(bool can);

    QString cardObjectName() const;
    QString heading() const;
    double cardWidth() const;
    double maximumCardHeight() const;
    QString closeLabel() const;
    QUrl closeIcon() const;
    QColor backdropColor() const;
    QColor cardColor() const;
    QColor borderColor() const;
    QColor dividerColor() const;
    QColor textColor() const;
    QColor secondaryColor() const;
    QColor errorColor() const;
    QColor selectionColor() const;
    QString sectionName() const;

    QString trackedChatsHeading() const;
    QString trackedChatsPickerLabel() const;
    QVariantList trackedChatsSegments() const;
    // The tab the picker shows: for the beacon times, which have no Power Queue, the thread list.
    VelmoraTrackedChatsTab shownTab() const;
    bool trackedChatsPickerEnabled() const;
    QString trackedChatsExplanation() const;
    QString updatingText() const;
    bool showsUnavailableMessage() const { return m_unavailableMessage.has_value(); }
    QString unavailableMessageText() const { return m_unavailableMessage.value_or(QString()); }
    bool showsError() const { return !m_error.isEmpty(); }

    QString blockStyleHeading() const;
    double sectionTextWidth() const { return std::max(0.0, cardWidth() - 40); }
    double blockTileWidth() const { return std::max(0.0, (sectionTextWidth() - 8) / 2); }
    QVariantList blockStyles() const;

    QVariant circadianAllowanceEnabled() const;
    void setCircadianAllowanceEnabled(const QVariant& enabled);
    bool showsDaylightToggle() const { return m_circadianAllowance.has_value(); }
    bool daylightAware() const { return m_circadianAllowance.value_or(false); }
    QString daylightToggleTitle() const;
    QString daylightToggleNote() const;
    QString barFinishesHeading() const;
    QVariantList barFinishes() const;
    QUrl checkmarkIcon() const;
    QUrl workValueSheetURL() const;

    // The card's height for the height its content wants: that height while it fits, else the
    // room the overlay has (the section then scrolls).
    Q_INVOKABLE double cardHeight(double idealHeight) const;
    Q_INVOKABLE bool scrolls(double idealHeight) const { return idealHeight > maximumCardHeight(); }
    // A bar finish tile's height for its title's: padded 8 above and below, at least 48 points.
    Q_INVOKABLE double finishTileHeight(double titleHeight) const { return std::max(48.0, titleHeight + 16); }

    // A segment of the picker was chosen: asks the application, stores nothing.
    Q_INVOKABLE void chooseTrackedChatsTab(const QString& rawValue);
    // A finish tile was chosen: stores its raw value and reloads the widget timelines.
    Q_INVOKABLE void chooseBlockStyle(const QString& rawValue);
    // The daylight-aware switch was flipped: asks the host, stores nothing.
    Q_INVOKABLE void chooseDaylightAware(bool enabled);
    // A bar finish tile was chosen: stores its raw value and reloads the widget timelines, also
    // when it was the finish already chosen.
    Q_INVOKABLE void chooseBarFinish(const QString& rawValue);
    // The backdrop, the close button and Escape.
    Q_INVOKABLE void close();

signals:
    void changed();
    void selectTrackedChatsTab(const QString& rawValue);
    void closeRequested();
    void circadianAllowanceChangeRequested(bool enabled);

private:
    DefaultsStore& preferences() const;

    std::optional<VelmoraSurfaceID> m_surface;
    double m_overlayWidth = 0;
    double m_overlayHeight = 0;
    VelmoraTrackedChatsTab m_tab = VelmoraTrackedChatsTab::recent;
    bool m_sourceIsPinned = false;
    bool m_isUpdating = false;
    QString m_error;
    std::optional<QString> m_unavailableMessage;
    bool m_canSelectTab = false;
    std::optional<bool> m_circadianAllowance;
    std::shared_ptr<DefaultsStore> m_preferences;
};

} // namespace velmora
