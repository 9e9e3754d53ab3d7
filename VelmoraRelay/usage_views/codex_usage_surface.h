#pragma once

// The usage surface: from the published content state, the catalog descriptor of one surface and a
// presentation it picks the usage snapshot, its focus window and the drawing time, decides whether
// the kind can be drawn, which header sits above it, whether the staleness note shows, the reset
// times the weekly budget needs, and the one accessibility summary of the whole surface.

#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/model/codex_reset_signal_snapshot.h"
#include "VelmoraRelay/model/velmora_content_state.h"
#include "VelmoraRelay/surfaces/velmora_surface_catalog_records.h"
#include "VelmoraRelay/usage_views/codex_usage_presentation.h"

#include <QList>
#include <QUrl>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// Which heading row the surface draws.
enum class CodexUsageSurfaceHeaderKind { none, widgetHeader, singleLine, usageHeader };

struct CodexUsageSurfaceHeader {
    CodexUsageSurfaceHeaderKind kind = CodexUsageSurfaceHeaderKind::usageHeader;
    bool compact = false;
    bool showsRemainingOnRight = true;
    double minimumTextScaleFactor = 1.0;
    bool operator==(const CodexUsageSurfaceHeader&) const = default;
};

// What fills the content area.
enum class CodexUsageSurfaceContentKind {
    unavailable,
    paceLanes,
    runwayCurve,
    resetProjection,
    orbitBudget,
    rationGrid,
    dailyBudget,
    dailyBudgetSplit,
    billingHeatmap,
    // A kind the usage surface does not handle: nothing is drawn.
    empty,
};

class CodexUsageSurface {
public:
    static constexpr double kStalenessNotePointSize = 11;

    CodexUsageSurface(VelmoraContentState state, VelmoraSurfaceDescriptor descriptor, CodexUsagePresentation presentation,
                      std::optional<std::int64_t> referenceEpochSeconds = std::nullopt,
                      std::optional<CodexResetSignalSnapshot> resetSignal = std::nullopt,
                      std::optional<CodexResetCreditsSnapshot> resetCredits = std::nullopt);

    const VelmoraContentState& state() const { return m_state; }
    const VelmoraSurfaceDescriptor& descriptor() const { return m_descriptor; }
    CodexUsagePresentation presentation() const { return m_presentation; }
    VelmoraSurfaceSemanticContract kind() const { return m_descriptor.semanticContract; }

    // The state's usage; without one, the unavailable snapshot "Waiting for live usage from the Mac
    // relay." generated at `now`.
    CodexUsageSnapshot usageSnapshot(std::int64_t now) const;
    // The five-hour window, else the week window, else the first, else none.
    std::optional<CodexUsageWindow> primaryWindow() const;
    // By kind: the week window (else the primary one) for the reset projection and the orbit budget;
    // the week window only for the two weekly budgets; the primary window otherwise.
    std::optional<CodexUsageWindow> focusWindow() const;

    // The timeline date to draw at: the reference date when set, else `clockNow`.
    std::int64_t timelineEpochSeconds(std::int64_t clockNow) const;
    // The heat map draws at the state's presentation clock; every other kind at the timeline date,
    // except that the built-in sample draws at its own generation time.
    std::int64_t drawingEpochSeconds(std::int64_t clockNow) const;

    bool hasDrawableUsage(std::int64_t t) const;
    // The snapshot's own message when present and not empty, else the kind's default.
    QString unavailableMessage() const;

    double stackSpacing() const;
    CodexUsageSurfaceHeader header(std::int64_t t) const;
    CodexUsageSurfaceContentKind contentKind(std::int64_t t) const;
    bool showsStalenessNote(std::int64_t t) const;
    // "Last known · %@" at t.
    QString stalenessText(std::int64_t t) const;

    // Values handed to the kind views at t.
    std::int64_t displayEpochSeconds(std::int64_t t) const;
    std::optional<std::int64_t> expectedResetEpochSeconds(std::int64_t t) const;
    std::optional<std::int64_t> bankedResetEpochSeconds(std::int64_t t) const;
    QList<std::int64_t> creditExpiryEpochSeconds(std::int64_t t) const;

    // The surface's one spoken summary at the current clock time.
    QString accessibilitySummary(std::int64_t clockNow) const;

private:
    std::optional<std::int64_t> scheduledReset(CodexResetType type, std::int64_t t) const;
    QString usageSummary(std::int64_t now) const;

    VelmoraContentState m_state;
    VelmoraSurfaceDescriptor m_descriptor;
    CodexUsagePresentation m_presentation;
    std::optional<std::int64_t> m_referenceEpochSeconds;
    std::optional<CodexResetSignalSnapshot> m_resetSignal;
    std::optional<CodexResetCreditsSnapshot> m_resetCredits;
};

namespace codex_usage_surface {

// The kinds whose own view the usage surface draws today. The overview lists a usage surface only
// when its kind is among them.
bool drawsKind(VelmoraSurfaceSemanticContract kind);

// The usage surface in its home-widget frame (UsageHomeWidgetSurface.qml), for a catalog surface
// whose kind it draws; empty for any other surface.
QUrl viewURL(VelmoraSurfaceID surface);

// The list of the displayed provider's quota windows (VelmoraQuotaWindowsView.qml), which the overview
// shows above its cards when the provider has quota windows.
QUrl quotaWindowsViewURL();

} // namespace codex_usage_surface

} // namespace velmora
