#pragma once

// What one row of the recent tasks surface shows for a task at a moment: the phase glyph, the time
// text (a running timer, a fixed clock or the task's age), the reply preview and the read-aloud
// control. The surface chooses every size; this is only what the row says and which parts it has.
// Also the read-aloud rule both task lists share: a control only for Codex tasks and only when the
// host gives a read-aloud action; pressing it stops the reading of the task being read aloud and
// otherwise asks to read that task.

#include "VelmoraRelay/model/codex_task_snapshot.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace velmora {

// The read-aloud control of one task row.
struct VelmoraReadAloudControl {
    bool shown = false;
    // The task's reply is being prepared: a progress indicator, and the control cannot be pressed.
    bool loading = false;
    // The task's reply is being read aloud: "stop.fill", and pressing stops the reading.
    bool speaking = false;
    // "stop.fill" or "speaker.wave.2.fill"; empty while loading.
    QString symbol;
    // "Stop reading %@" or "Read %@ aloud" with the task title.
    QString accessibleName;
    bool enabled = false;

    friend bool operator==(const VelmoraReadAloudControl&, const VelmoraReadAloudControl&) = default;
};

struct VelmoraReadAloudInputs {
    std::optional<QString> speechLoadingTaskID;
    std::optional<QString> speechSpeakingTaskID;
    // The host gives a read-aloud action.
    bool hasReadAloudAction = false;
};

VelmoraReadAloudControl readAloudControl(const CodexTaskSnapshot& task, const VelmoraReadAloudInputs& inputs);

// The read-aloud control as the task rows' views bind it: showsReadAloud, readAloudLoading,
// readAloudSymbolSource (the symbol in `color`), showsReadAloudSymbol, readAloudAccessibleName and
// readAloudEnabled.
QVariantMap readAloudControlFields(const VelmoraReadAloudControl& control, const QColor& color = QColor(Qt::white));

// The object name of a task's row: the prefix followed by the task identifier, every character
// but letters, digits, "-" and "_" written as "_".
QString taskRowObjectName(QStringView prefix, const QString& taskID);

// What pressing the control of a task asks for.
enum class VelmoraReadAloudRequest { none, read, stop };
VelmoraReadAloudRequest readAloudRequest(const CodexTaskSnapshot& task, const VelmoraReadAloudInputs& inputs);

struct VelmoraRecentTaskRowInputs {
    // Whole epoch seconds the row is drawn for.
    std::int64_t nowEpochSeconds = 0;
    // Whole epoch seconds of the host's timer reference; a working task's timer is then fixed
    // text up to it.
    std::optional<std::int64_t> timerReferenceEpochSeconds;
    bool showsElapsedTime = true;
    VelmoraReadAloudInputs readAloud;
};

struct VelmoraRecentTaskRow {
    enum class TimeKind { none, liveTimer, fixed };

    QString taskID;
    QString title;
    // Status known and phase thinking.
    bool isWorking = false;
    // The phase glyph: the working ring, or a symbol ("checkmark", "exclamationmark.triangle",
    // "xmark.circle", "pause", "questionmark.circle").
    bool showsWorkingRing = false;
    QString glyphSymbol;
    // The label of the phase (of unknown while the status is unknown).
    QString glyphAccessibleName;
    TimeKind timeKind = TimeKind::none;
    // A fixed time text; for a live timer the text at the row's moment.
    QString timeText;
    // The start of a live timer.
    std::int64_t timerStartEpochSeconds = 0;
    // The reply preview visible at the row's moment; empty for none.
    QString replyPreview;
    QString providerName;
    QString providerMonogram;
    VelmoraReadAloudControl readAloud;

    friend bool operator==(const VelmoraRecentTaskRow&, const VelmoraRecentTaskRow&) = default;
};

VelmoraRecentTaskRow recentTaskRow(const CodexTaskSnapshot& task, const VelmoraRecentTaskRowInputs& inputs);

// What a task row is read out as: "%@, %@, %@, last observed %@, updated %@" with the provider, the
// title (and the preview shown under it, when there is one), the status, the phase and the age.
QString taskRowAccessibleName(const CodexTaskSnapshot& task, const QString& shownPreview, std::int64_t nowEpochSeconds);

// The time text of a live timer at a moment: the clock form from the start.
QString liveTimerText(std::int64_t startEpochSeconds, std::int64_t nowEpochSeconds);

} // namespace velmora
