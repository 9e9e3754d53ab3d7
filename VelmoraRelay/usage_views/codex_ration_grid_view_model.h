#pragma once

// The view model of RationGridView.qml: the 100 blocks at the current clock time, their frame in
// the offered size and the legend, in the block style the island or lock screen carries or else
// the one stored in the shared suite.

#include "VelmoraRelay/usage_views/codex_ration_grid.h"
#include "VelmoraRelay/usage_views/codex_usage_drawing_view_model.h"

#include <QVariantList>
#include <QVariantMap>

namespace velmora {

class CodexRationGridViewModel : public CodexUsageDrawingViewModel {
    Q_OBJECT
    QML_ELEMENT
    // A CodexUsagePresentation case name ("homeSmall", "lockScreen", ...).
    Q_PROPERTY(QString presentation READ presentation WRITE setPresentation NOTIFY inputChanged)
    // The block style raw value the content state carries; null or undefined for none.
    Q_PROPERTY(QVariant activityBlockStyle READ activityBlockStyle WRITE setActivityBlockStyle NOTIFY inputChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    // The blocks, a CodexBlockGrid.
    Q_PROPERTY(QVariant grid READ grid NOTIFY changed)
    // One map per legend item: "text", "swatch" (a CodexBlockGrid), "objectName".
    Q_PROPERTY(QVariantList legend READ legend NOTIFY changed)
    // The height the view asks for where its host gives it none (the island): five rows of
    // 8-point blocks with the legend.
    Q_PROPERTY(double naturalHeight READ naturalHeight CONSTANT)

public:
    static constexpr double kNaturalHeight = 72;
    double naturalHeight() const { return kNaturalHeight; }
    explicit CodexRationGridViewModel(QObject* parent = nullptr);

    QString presentation() const { return m_presentation; }
    void setPresentation(const QString& presentation);
    QVariant activityBlockStyle() const { return m_activityBlockStyle; }
    void setActivityBlockStyle(const QVariant& style);
    QVariantMap view() const { return m_view; }
    QVariant grid() const { return QVariant::fromValue(m_grid); }
    QVariantList legend() const { return m_legend; }

    const CodexBlockGrid& blocks() const { return m_grid; }
    const CodexRationGridDistribution& distribution() const { return m_distribution; }
    VelmoraRationGridBlockStyle blockStyle() const { return m_grid.style; }

protected:
    void recompute() override;

private:
    QString m_presentation;
    QVariant m_activityBlockStyle;
    QVariantMap m_view;
    CodexBlockGrid m_grid;
    CodexRationGridDistribution m_distribution;
    QVariantList m_legend;
};

} // namespace velmora
