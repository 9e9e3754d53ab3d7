#pragma once

// The picker of the weekly budget bars' finish: a heading and nine tiles, one per finish, each with
// three sample bars drawn in that finish and in the current widget colours. Choosing a tile stores
// the finish in the application-group suite and asks the widget host to reload every timeline. The
// picker holds no state: the selection is the stored setting, read again at every change of it.

#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/usage_views/codex_daily_budget_bar.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class DefaultsStore;

namespace velmora_weekly_budget_bar_settings {

// The three sample bars of a finish: a full bar, one at 72 % and one at 42 %, the last in the
// over-pace colour, 9 × 30 points each.
inline constexpr double kSampleBarWidth = 9;
inline constexpr double kSampleBarHeight = 30;
QList<CodexDailyBudgetBarInput> finishSample(VelmoraWeeklyBudgetBarStyle style,
                                             const VelmoraWidgetColorPreferences& colors);

} // namespace velmora_weekly_budget_bar_settings

class VelmoraWeeklyBudgetBarSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The stored raw value ("" when nothing is stored).
    Q_PROPERTY(QString barStyleRaw READ barStyleRaw NOTIFY changed)
    // The finish shown as chosen: the stored one, or luminousEdges.
    Q_PROPERTY(QString selectedStyle READ selectedStyle NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    // One map per finish in declaration order: rawValue, objectName, title, selected,
    // chrome, accessibilityTitle, accessibilityValue and samples (three maps of an objectName and the
    // bar's input map).
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(double sampleBarWidth READ sampleBarWidth CONSTANT)
    Q_PROPERTY(double sampleBarHeight READ sampleBarHeight CONSTANT)
    // velmoraWidgetSettingsStyles().
    Q_PROPERTY(QVariantMap styles READ styles CONSTANT)

public:
    // The shared application-group suite.
    explicit VelmoraWeeklyBudgetBarSettings(QObject* parent = nullptr);
    explicit VelmoraWeeklyBudgetBarSettings(std::shared_ptr<DefaultsStore> store, QObject* parent = nullptr);
    ~VelmoraWeeklyBudgetBarSettings() override;

    QString barStyleRaw() const;
    QString selectedStyle() const;
    QString heading() const;
    QVariantList tiles() const;
    double sampleBarWidth() const { return velmora_weekly_budget_bar_settings::kSampleBarWidth; }
    double sampleBarHeight() const { return velmora_weekly_budget_bar_settings::kSampleBarHeight; }
    QVariantMap styles() const;

    // Stores the finish's raw value (again when it is already the chosen one) and reloads the
    // widget timelines. A text that names no finish is ignored.
    Q_INVOKABLE void choose(const QString& rawValue);

signals:
    void changed();

private:
    std::shared_ptr<DefaultsStore> m_store;
    QString m_styleKey;
    QString m_colorKey;
};

} // namespace velmora
