#pragma once

// The view model of the review note editor: the draft of one worktree's note (taken once, from the
// stored note or fresh), the three pickers, and saving through the note store against the revision
// the editor started from, after checking that the scan is current and still holds this exact
// worktree. A failed save keeps the draft as typed and shows why; nothing is ever shortened to fit
// a limit: an over-long field is refused with its name.

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/board/velmora_worktree_inventory.h"
#include "VelmoraRelay/cleanup_views/velmora_storage_text_styles.h"
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

class Clock;

class ViduzaInventoryAnnotationEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the review sheet or the evidence section")

    Q_PROPERTY(QString purpose READ purpose WRITE setPurpose NOTIFY draftChanged)
    Q_PROPERTY(QString projectRelevance READ projectRelevance WRITE setProjectRelevance NOTIFY draftChanged)
    Q_PROPERTY(int workstreamIndex READ workstreamIndex WRITE setWorkstreamIndex NOTIFY draftChanged)
    Q_PROPERTY(int priorityIndex READ priorityIndex WRITE setPriorityIndex NOTIFY draftChanged)
    Q_PROPERTY(int dispositionIndex READ dispositionIndex WRITE setDispositionIndex NOTIFY draftChanged)
    Q_PROPERTY(QString nextAction READ nextAction WRITE setNextAction NOTIFY draftChanged)
    Q_PROPERTY(QString preservationEvidence READ preservationEvidence WRITE setPreservationEvidence NOTIFY draftChanged)
    Q_PROPERTY(QString integrationEvidence READ integrationEvidence WRITE setIntegrationEvidence NOTIFY draftChanged)
    Q_PROPERTY(QString activeTaskEvidence READ activeTaskEvidence WRITE setActiveTaskEvidence NOTIFY draftChanged)
    Q_PROPERTY(QString humanNotes READ humanNotes WRITE setHumanNotes NOTIFY draftChanged)
    Q_PROPERTY(QString agentNotes READ agentNotes WRITE setAgentNotes NOTIFY draftChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY draftChanged)

    // The choice titles, in declared order (shown as they stand).
    Q_PROPERTY(QStringList workstreamTitles READ workstreamTitles CONSTANT)
    Q_PROPERTY(QStringList priorityTitles READ priorityTitles CONSTANT)
    Q_PROPERTY(QStringList dispositionTitles READ dispositionTitles CONSTANT)

    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY textsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY textsChanged)
    // The form's field titles by draft field name ("purpose", "humanNotes", ...).
    Q_PROPERTY(QVariantMap fieldTitles READ fieldTitles NOTIFY textsChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY textsChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY textsChanged)
    Q_PROPERTY(bool showsError READ showsError NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

    Q_PROPERTY(double title2Size READ title2Size CONSTANT)
    Q_PROPERTY(double calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(double captionSize READ captionSize CONSTANT)
    Q_PROPERTY(double bodySize READ bodySize CONSTANT)
    Q_PROPERTY(QColor primaryTextColor READ primaryTextColor CONSTANT)
    Q_PROPERTY(QColor secondaryTextColor READ secondaryTextColor CONSTANT)
    Q_PROPERTY(QColor errorColor READ errorColor CONSTANT)
    Q_PROPERTY(QColor fieldFill READ fieldFill CONSTANT)

public:
    // The scan must be at most this old (seconds) and at most `futureToleranceSeconds` ahead.
    static constexpr std::int64_t maxScanAgeSeconds = 900;
    static constexpr std::int64_t futureToleranceSeconds = 30;

    explicit ViduzaInventoryAnnotationEditorModel(QObject* parent = nullptr);

    // Takes the stored note of the worktree (or a fresh draft) and its revision, once.
    void setInputs(const VelmoraWorktree& worktree, const std::optional<VelmoraWorktreeInventory>& inventory,
                   ViduzaInventoryAnnotationStore* store, const Clock* clock = nullptr);
    // The presenter's current scan, read when saving.
    void setInventory(const std::optional<VelmoraWorktreeInventory>& inventory) { m_inventory = inventory; }
    const ViduzaInventoryAnnotationDraft& draft() const { return m_draft; }
    std::int64_t expectedRevision() const { return m_expectedRevision; }

    QString purpose() const { return m_draft.purpose; }
    void setPurpose(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::purpose, text); }
    QString projectRelevance() const { return m_draft.projectRelevance; }
    void setProjectRelevance(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::projectRelevance, text); }
    int workstreamIndex() const { return int(m_draft.workstream); }
    void setWorkstreamIndex(int index);
    int priorityIndex() const { return int(m_draft.priority); }
    void setPriorityIndex(int index);
    int dispositionIndex() const { return int(m_draft.disposition); }
    void setDispositionIndex(int index);
    QString nextAction() const { return m_draft.nextAction; }
    void setNextAction(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::nextAction, text); }
    QString preservationEvidence() const { return m_draft.preservationEvidence; }
    void setPreservationEvidence(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::preservationEvidence, text); }
    QString integrationEvidence() const { return m_draft.integrationEvidence; }
    void setIntegrationEvidence(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::integrationEvidence, text); }
    QString activeTaskEvidence() const { return m_draft.activeTaskEvidence; }
    void setActiveTaskEvidence(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::activeTaskEvidence, text); }
    QString humanNotes() const { return m_draft.humanNotes; }
    void setHumanNotes(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::humanNotes, text); }
    QString agentNotes() const { return m_draft.agentNotes; }
    void setAgentNotes(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::agentNotes, text); }
    QString source() const { return m_draft.source; }
    void setSource(const QString& text) { setText(&ViduzaInventoryAnnotationDraft::source, text); }

    QStringList workstreamTitles() const;
    QStringList priorityTitles() const;
    QStringList dispositionTitles() const;
    QString title() const;
    QString folderName() const { return m_worktree.folderName(); }
    QString notice() const;
    QVariantMap fieldTitles() const;
    QString cancelTitle() const;
    QString saveTitle() const;
    bool showsError() const { return m_errorMessage.has_value(); }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    double title2Size() const { return viduza_text_style::title2; }
    double calloutSize() const { return viduza_text_style::callout; }
    double captionSize() const { return viduza_text_style::caption; }
    double bodySize() const { return viduza_text_style::headline; }
    QColor primaryTextColor() const;
    QColor secondaryTextColor() const;
    QColor errorColor() const;
    QColor fieldFill() const;

    // "Save notes" and Return: true when the note was saved (the sheet closes).
    Q_INVOKABLE bool save();
    // "Cancel" and Escape: closes without writing.
    Q_INVOKABLE void cancel() { emit dismissRequested(); }

    // The checks before the store is asked, in order; nothing when the save may go ahead.
    static std::optional<ViduzaInventoryAnnotationError> scanCheck(const VelmoraWorktree& worktree,
                                                                  const std::optional<VelmoraWorktreeInventory>& inventory,
                                                                  std::int64_t nowEpochSeconds);

signals:
    void draftChanged();
    void textsChanged();
    void errorChanged();
    void dismissRequested();

private:
    void setText(QString ViduzaInventoryAnnotationDraft::*field, const QString& text);

    VelmoraWorktree m_worktree;
    std::optional<VelmoraWorktreeInventory> m_inventory;
    QPointer<ViduzaInventoryAnnotationStore> m_store;
    const Clock* m_clock = nullptr;
    ViduzaInventoryAnnotationDraft m_draft;
    std::int64_t m_expectedRevision = 0;
    std::optional<QString> m_errorMessage;
};

} // namespace velmora
