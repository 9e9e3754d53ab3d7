#pragma once

// What one task card, one worktree card, a lane header and a bucket header show: texts, colours
// and which buttons. Pure functions of the records and the time.

#include "VelmoraRelay/board_views/velmora_board_worktree_card.h"
#include "VelmoraRelay/board/velmora_board_snapshot.h"
#include "VelmoraRelay/board/velmora_worktree_bucket_section.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace velmora {

// The board's colours beside the application palette's muted grey.
struct VelmoraBoardPalette {
    static const QColor& base();
    static const QColor& laneSurface();
    static const QColor& cardSurface();
    static const QColor& attention();
    static const QColor& working();
    static const QColor& success();
    static const QColor& quiet();
    static const QColor& muted();
    // The secondary text of the dark board: white at 60 %.
    static const QColor& secondaryText();
};

// A provider's colour on the board.
QColor boardAccentColor(AgentProvider provider);

// Which buttons a task card offers.
enum class VelmoraTaskCardActions { none, reviewedAndDone, markDone, restore };

namespace velmora_task_card_action {
// The keys of the buttons, in the order the card shows them: "reviewed" and "done", "markDone",
// "restore"; none for `none`.
QStringList keys(VelmoraTaskCardActions actions);
// The object name of a card's button ("VelmoraBoardMarkDone-<task id>"); empty for an unknown key.
QString objectName(const QString& key, const QString& taskId);
} // namespace velmora_task_card_action

struct VelmoraTaskCard {
    QString id;
    QString title;
    QString providerName;
    QString providerMonogram;
    QColor providerColor;
    QColor statusDotColor;
    QString statusLabel;
    QString statusSymbol;
    QString ageText;
    VelmoraTaskCardActions actions = VelmoraTaskCardActions::none;

    // `now` is the page's time; the buttons follow `clockNow`, the clock read when the card is made.
    static VelmoraTaskCard make(const VelmoraBoardTask& task, std::int64_t nowEpochSeconds, std::int64_t clockNowEpochSeconds);

    friend bool operator==(const VelmoraTaskCard&, const VelmoraTaskCard&) = default;
};

struct VelmoraLaneAppearance {
    QString rawValue;
    // Upper-cased for display.
    QString title;
    QString subtitle;
    QString symbol;
    QColor color;

    static VelmoraLaneAppearance of(VelmoraBoardLane lane);
};

struct VelmoraBucketAppearance {
    QString rawValue;
    QString title;
    QString symbol;
    QColor color;

    static VelmoraBucketAppearance of(VelmoraBoardBucket bucket);
};

// A bucket column's header: the upper-cased title, the shared facts line (empty for none), the
// size, the count and the help texts.
struct VelmoraBucketHeader {
    VelmoraBucketAppearance appearance;
    QString sharedFactsText;
    QString sizeText;
    QString sizeHelp;
    QString sizeAccessibilityLabel;
    QString countText;
    QString countAccessibilityLabel;
    QString helpText;
    QString helpButtonLabel;

    static VelmoraBucketHeader make(const VelmoraWorktreeBucketSection& section);
};

// A worktree card's lines: name, repository, branch (or a detached note), size and the badges not
// shared by the whole section (all badges outside a section); the field regions and footer the card
// layout gives it.
struct VelmoraWorktreeCardText {
    QString id;
    QString name;
    QString repository;
    QString branch;
    QString sizeText;
    QString badges;
    QString evidenceNote;
    VelmoraWorktreeCardRegions regions;
    // Only outside a bucket column.
    QList<VelmoraWorktreeCardFooterLine> footer;

    // `section`: the facts of the card's bucket section, or null for a card outside a bucket column.
    static VelmoraWorktreeCardText make(const VelmoraWorktree& worktree, const VelmoraWorktreeSectionFacts* section,
                                        const VelmoraWorktreeCardLayout& layout = {});

    friend bool operator==(const VelmoraWorktreeCardText&, const VelmoraWorktreeCardText&) = default;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::VelmoraTaskCard)
