#pragma once

// The reset credit expiry schedule fitted to its space: which arrangement (wide, regular, compact
// or the complete list), the heights of header, hero, body and rows, how many rows fit, the
// status line under the schedule and the texts of every row. Pure.

#include "VelmoraRelay/model/codex_reset_credit_expiry_summary.h"
#include "VelmoraRelay/model/codex_reset_credits_snapshot.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace velmora {

enum class AgentProvider;

struct ResetCreditScheduleLayout {
    bool isWide = false;
    bool isCompact = false;
    double spacing = 12;
    double headerHeight = 16;
    double bodyHeight = 0;
    double heroHeight = 0;
    bool showsNextExpiryLine = false;
    double rowHeight = 44;
    qsizetype listRowCount = 0;
    qsizetype visibleRowCount = 0;

    bool operator==(const ResetCreditScheduleLayout&) const = default;
};

// The fitted arrangement for the offered space, `rowCount` schedule rows and `statusLineCount`
// status lines (0 or 1).
ResetCreditScheduleLayout layoutResetCreditSchedule(double width, double height, qsizetype rowCount,
                                                    qsizetype statusLineCount, VelmoraHomeWidgetSize size);

// The day text of an expiry against the reference time: "Today", "Tomorrow" or "In %@ days" by the
// difference of calendar days in the zone; "Unknown" without an expiry.
QString relativeExpiryText(const std::optional<std::int64_t>& expiry, std::int64_t now, const QTimeZone& timeZone);

// The status lines (none or one) under the schedule.
QStringList resetCreditScheduleStatusLines(const std::optional<CodexResetCreditsSnapshot>& snapshot,
                                           const CodexResetCreditExpirySummary& summary, AgentProvider provider,
                                           std::int64_t now, bool compact);

struct ResetCreditRowTexts {
    QString date;
    // Empty without an expiry.
    QString time;
};

ResetCreditRowTexts resetCreditRowTexts(const CodexResetCredit& credit, const QLocale& locale,
                                        const QTimeZone& timeZone);

struct ResetCreditHeroTexts {
    QString relative;
    // Empty without an expiry.
    QString date;
    QString time;
};

ResetCreditHeroTexts resetCreditHeroTexts(const CodexResetCredit& credit, std::int64_t now, const QLocale& locale,
                                          const QTimeZone& timeZone);

} // namespace velmora
