#pragma once

#include "VelmoraRelay/codex/codex_runtime_thread.h"

#include <QList>

namespace velmora {

// Lets only the latest enrichment of the Codex board threads reach the board: the revision grows
// with every scheduled enrichment and with every reset of the board's session state, and an
// enrichment's answer counts only while its revision is still the current one.
struct BoardEnrichmentRevisionGate {
    int currentRevision = 0;

    int advance() { return ++currentRevision; }
    bool isCurrent(int revision) const { return revision == currentRevision; }
};

// The one board enrichment waiting to run.
struct PendingBoardEnrichment {
    QList<CodexRuntimeThread> threads;
    bool isTruncated = false;
    int revision = 0;
};

} // namespace velmora
