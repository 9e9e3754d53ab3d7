#pragma once

// What the overview's customisation controls show: the corner controls of a card (remove, add,
// resize grip, the move actions and the settings tap), the hero band's allowance button and its
// options panel, the customisation header and the edit-mode bar. Plain values computed from the
// page's state; the page hands them to QML, which only draws them.

#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/overview/velmora_overview_hero_allowance.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

struct VelmoraOverviewCardControls {
    // Customising: the card can be dragged, removed and moved one place.
    bool editable = false;
    QString removeObjectName;
    QString removeLabel;
    QString moveEarlierName;
    QString moveLaterName;
    // The grip at the bottom-trailing corner, for a surface with two or more offered spans.
    bool showsResizeHandle = false;
    QString resizeObjectName;
    QString resizeLabel;
    QString resizeToolTip;
    QString resizeValue;
    // The span the grip starts from: the card's span in the saved arrangement, without a preview.
    VelmoraOverviewSpan controlSpan = VelmoraOverviewSpan::small;
    // The grip is being dragged (it grows like a hovered one).
    bool isResizing = false;
    // This card is the one being dragged to a new place: raised, scaled and shadowed.
    bool isDragged = false;
    double scale = 1;
    double shadowOpacity = 0;
    int z = 1;
    // A tap opens the surface's widget settings (only while not customising).
    bool opensSettings = false;
    QString settingsObjectName;
    // A removed card, shown in the add-widgets section with its add button.
    bool isRemoved = false;
    QString addObjectName;
    QString addLabel;

    bool operator==(const VelmoraOverviewCardControls&) const = default;
};

// One row of the hero allowance options panel.
struct VelmoraOverviewHeroAllowanceRow {
    VelmoraOverviewHeroAllowance allowance = VelmoraOverviewHeroAllowance::weekly;
    QString objectName;
    QString title;
    // "Not offered by %@", or empty when the provider offers the allowance.
    QString detail;
    bool isOffered = true;
    bool isSelected = false;
    double opacity = 1;
    double checkOpacity = 0;
    QColor textColor;
    // The accent at 16 % behind the selected row, transparent otherwise.
    QColor highlightColor;
    bool textIsBold = false;
    QString accessibleValue;

    bool operator==(const VelmoraOverviewHeroAllowanceRow&) const = default;
};

struct VelmoraOverviewHeroAllowanceButtonTexts {
    QString label;
    QString value;
    QString hint;
    QString toolTip;
    bool operator==(const VelmoraOverviewHeroAllowanceButtonTexts&) const = default;
};

namespace velmora_overview_edit_controls {

// The colour at the given opacity (0...1).
QColor withOpacity(QColor color, double opacity);

// The controls of a card among the page's cards. `settingsAvailable`: the surface's settings
// overlay has something to show.
VelmoraOverviewCardControls cardControls(VelmoraSurfaceID surface, bool customizing, VelmoraOverviewSpan controlSpan,
                                         std::optional<VelmoraSurfaceID> draggedSurface, bool settingsAvailable);
// The controls of a removed card in the add-widgets section.
VelmoraOverviewCardControls removedCardControls(VelmoraSurfaceID surface, VelmoraOverviewSpan controlSpan);

QString removeLabel(const QString& surfaceName);
QString removeHint();
QString addLabel(const QString& surfaceName);

VelmoraOverviewHeroAllowanceButtonTexts heroAllowanceButton(VelmoraOverviewHeroAllowance selection, bool isExpanded);
QList<VelmoraOverviewHeroAllowanceRow> heroAllowanceRows(VelmoraOverviewHeroAllowance selection, AgentProvider provider,
                                                         const VelmoraOverviewHeroAllowanceResolution& resolution);

} // namespace velmora_overview_edit_controls

// The bar at the bottom of the main window while the overview is edited: Reset (only when the
// stored layout differs from the default one) and Done.
class VelmoraOverviewEditModeBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // "overviewSurfaceLayout" as stored.
    Q_PROPERTY(QString layoutRawValue READ layoutRawValue WRITE setLayoutRawValue NOTIFY layoutRawValueChanged)
    Q_PROPERTY(bool canReset READ canReset NOTIFY layoutRawValueChanged)
    // The stored form of the default layout, which Reset stores.
    Q_PROPERTY(QString defaultLayoutRawValue READ defaultLayoutRawValue CONSTANT)
    Q_PROPERTY(QString resetText READ resetText CONSTANT)
    Q_PROPERTY(QString resetAccessibleName READ resetAccessibleName CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QUrl resetIcon READ resetIcon CONSTANT)
    Q_PROPERTY(QUrl doneIcon READ doneIcon CONSTANT)
    Q_PROPERTY(QColor barColor READ barColor CONSTANT)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)
    Q_PROPERTY(QColor buttonColor READ buttonColor CONSTANT)
    Q_PROPERTY(QColor doneColor READ doneColor CONSTANT)
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)

public:
    using QObject::QObject;

    QString layoutRawValue() const { return m_layoutRawValue; }
    void setLayoutRawValue(const QString& value);
    bool canReset() const;
    static QString defaultLayoutRawValue();
    QString resetText() const;
    QString resetAccessibleName() const;
    QString doneText() const;
    QUrl resetIcon() const;
    QUrl doneIcon() const;
    QColor barColor() const;
    QColor dividerColor() const;
    QColor buttonColor() const;
    QColor doneColor() const;
    QColor textColor() const;

signals:
    void layoutRawValueChanged();

private:
    QString m_layoutRawValue;
};

} // namespace velmora
