#pragma once

// The view models of CodexOrbitBudgetView.qml (the orbit budget inside a usage surface) and
// OrbitBudgetSmallSurface.qml (the small orbit budget of small widgets): every text, colour,
// position and the rings, for the snapshot and the offered size.

#include "VelmoraRelay/usage_views/codex_orbit_budget.h"
#include "VelmoraRelay/usage_views/codex_usage_drawing_view_model.h"

#include <QVariantMap>

namespace velmora {

class CodexOrbitBudgetViewModel : public CodexUsageDrawingViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    // The rings (a CodexRingStack) and how far the ring item reaches beyond their square.
    Q_PROPERTY(QVariant rings READ rings NOTIFY changed)
    Q_PROPERTY(double ringsOverhang READ ringsOverhang NOTIFY changed)
    // The height the view asks for where its host gives it none (the island).
    Q_PROPERTY(double naturalHeight READ naturalHeight CONSTANT)

public:
    static constexpr double kNaturalHeight = 96;
    double naturalHeight() const { return kNaturalHeight; }
    explicit CodexOrbitBudgetViewModel(QObject* parent = nullptr);
    QVariantMap view() const { return m_view; }
    QVariant rings() const { return QVariant::fromValue(m_rings); }
    double ringsOverhang() const { return codexRingStackOverhang(m_rings); }

protected:
    void recompute() override;

private:
    QVariantMap m_view;
    CodexRingStack m_rings;
};

class VelmoraOrbitBudgetSmallSurfaceViewModel : public CodexUsageDrawingViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The drawing time, whole epoch seconds; 0 or less: the clock's.
    Q_PROPERTY(qint64 nowEpochSeconds READ drawingEpochSeconds WRITE setDrawingEpochSeconds NOTIFY inputChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    Q_PROPERTY(QVariant rings READ rings NOTIFY changed)
    Q_PROPERTY(double ringsOverhang READ ringsOverhang NOTIFY changed)

public:
    explicit VelmoraOrbitBudgetSmallSurfaceViewModel(QObject* parent = nullptr);
    qint64 drawingEpochSeconds() const { return m_drawingEpochSeconds; }
    void setDrawingEpochSeconds(qint64 epochSeconds);
    QVariantMap view() const { return m_view; }
    QVariant rings() const { return QVariant::fromValue(m_rings); }
    double ringsOverhang() const { return codexRingStackOverhang(m_rings); }
    // Tests measure text with their own widths.
    void setTextWidth(CodexOrbitTextWidth textWidth);

protected:
    void recompute() override;

private:
    qint64 m_drawingEpochSeconds = 0;
    CodexOrbitTextWidth m_textWidth;
    QVariantMap m_view;
    CodexRingStack m_rings;
};

} // namespace velmora
