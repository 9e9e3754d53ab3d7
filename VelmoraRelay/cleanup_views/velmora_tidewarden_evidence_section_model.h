#pragma once

// The view model of the evidence section of the selected worktree: its rows of fields as the
// arrangement pairs them, the default-branch status line, the clean-up note and the copy button
// that writes the evidence as text for an agent chat.

#include "VelmoraRelay/board/velmora_board_bucket.h"
#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_arrangement.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_texts.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class Scheduler;

class VelmoraTidewardenEvidenceSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the stage card model")

    // One map per row: "topSpacing", "isFullWidth", "cellWidth" and "cells", each cell a map with
    // "element" (the element's raw value), "label", "value", "objectName" and which view draws it
    // ("isField", "isBranchStatus", "isDivider", "isNote", "isCopy").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The section's width, set by the view; the cells' widths follow from it.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QColor statusDotColor READ statusDotColor NOTIFY changed)
    Q_PROPERTY(QColor statusGlowColor READ statusGlowColor NOTIFY changed)
    Q_PROPERTY(bool statusGlows READ statusGlows NOTIFY changed)
    Q_PROPERTY(QString statusAccessibleValue READ statusAccessibleValue NOTIFY changed)
    Q_PROPERTY(QString statusHelp READ statusHelp NOTIFY changed)
    // The verified tip, live check and verification fields that apply, as "label", "value", "objectName".
    Q_PROPERTY(QVariantList statusFields READ statusFields NOTIFY changed)
    Q_PROPERTY(QString cleanupNote READ cleanupNote NOTIFY changed)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY changed)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY changed)
    Q_PROPERTY(bool didCopy READ didCopy NOTIFY changed)
    Q_PROPERTY(double fieldLabelSize READ fieldLabelSize CONSTANT)
    Q_PROPERTY(double fieldValueSize READ fieldValueSize CONSTANT)
    Q_PROPERTY(double statusSize READ statusSize CONSTANT)
    Q_PROPERTY(double noteSize READ noteSize CONSTANT)
    Q_PROPERTY(double copySize READ copySize CONSTANT)
    Q_PROPERTY(double statusDotDiameter READ statusDotDiameter CONSTANT)
    Q_PROPERTY(double statusDotRadius READ statusDotRadius CONSTANT)
    // The halo of a contained tip: the dot and its 5-point glow.
    Q_PROPERTY(double statusGlowDiameter READ statusGlowDiameter CONSTANT)
    Q_PROPERTY(double statusGlowRadius READ statusGlowRadius CONSTANT)
    Q_PROPERTY(double contentInset READ contentInset CONSTANT)
    Q_PROPERTY(double fieldColumnSpacing READ fieldColumnSpacing CONSTANT)
    Q_PROPERTY(double labelValueSpacing READ labelValueSpacing CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor dividerColor READ dividerColor CONSTANT)

public:
    explicit VelmoraTidewardenEvidenceSectionModel(QObject* parent = nullptr);

    void setInputs(const VelmoraWorktree& worktree, const std::optional<VelmoraWorktreeInventory>& inventory,
                   VelmoraWorktreeToolName toolName, VelmoraTidewardenStage stage);
    // Dates in another locale and zone than the application's (tests).
    void setDateFormat(const QLocale& locale, const QTimeZone& timeZone);
    QString worktreeID() const { return m_texts ? m_texts->worktree.id : QString(); }
    const std::optional<VelmoraTidewardenEvidenceTexts>& texts() const { return m_texts; }

    QVariantList rows() const;
    double width() const { return m_width; }
    void setWidth(double width);
    // A cell's width: the whole content width in a full-width row, else half of it less half the
    // column spacing, so that a lone element keeps half the row.
    double cellWidth(bool isFullWidth) const;
    QString statusTitle() const;
    QColor statusDotColor() const;
    QColor statusGlowColor() const;
    bool statusGlows() const;
    QString statusAccessibleValue() const;
    QString statusHelp() const;
    QVariantList statusFields() const;
    QString cleanupNote() const;
    QString copyTitle() const;
    QString copySymbol() const;
    QString copyHelp() const;
    bool didCopy() const { return m_didCopy; }
    double fieldLabelSize() const { return m_appearance.fieldLabelSize; }
    double fieldValueSize() const { return m_appearance.fieldValueSize; }
    double statusSize() const { return m_appearance.statusSize; }
    double noteSize() const { return m_appearance.noteSize; }
    double copySize() const { return m_appearance.copySize; }
    double statusDotDiameter() const { return m_appearance.statusDotDiameter; }
    double statusDotRadius() const { return m_appearance.statusDotDiameter / 2; }
    double statusGlowDiameter() const { return m_appearance.statusDotDiameter + 10; }
    double statusGlowRadius() const { return statusGlowDiameter() / 2; }
    double contentInset() const { return m_appearance.contentInset; }
    double fieldColumnSpacing() const { return m_appearance.fieldColumnSpacing; }
    double labelValueSpacing() const { return m_appearance.labelValueSpacing; }
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor dividerColor() const;

    // Where the copy confirmation's reset is timed; null means the real scheduler. Not owned.
    void setScheduler(Scheduler* scheduler) { m_scheduler = scheduler; }

    // Writes the evidence text to the clipboard and shows "Copied" for 1.5 s; every copy times its
    // own reset and none cancels an earlier one.
    Q_INVOKABLE void copyEvidence();

signals:
    void changed();

private:
    QVariantMap cell(VelmoraTidewardenEvidenceElement element) const;

    const VelmoraTidewardenWorktreeDataAppearance& m_appearance = VelmoraTidewardenWorktreeDataAppearance::standard();
    std::optional<VelmoraTidewardenEvidenceTexts> m_texts;
    bool m_didCopy = false;
    double m_width = 0;
    Scheduler* m_scheduler = nullptr;
};

} // namespace velmora
