/*
 * Holds the editable draft of one worktree's note between loading and saving. setInputs fills the
 * draft and remembers the stored revision, the setters change the draft and signal only real
 * changes, and save runs its checks in a fixed order before handing the draft and that revision to
 * the store. The first failing check sets the error message and leaves the draft alone; success
 * publishes the new annotations and asks for the editor to be dismissed. setInputs has to run
 * before editing, since it replaces the whole draft.
 */
#include "VelmoraRelay/cleanup_views/velmora_review_note_editor_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/clock.h"

#include <QVariantMap>

#include <algorithm>

namespace velmora {

namespace {

// Casts 0 to count - 1 to the enum, so its enumerators must be contiguous from 0. List positions
// then equal the picker indexes.
template <class E>
QStringList titles(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << title(E(i));
    return list;
}

// Each count is the last enumerator plus one. An enumerator added after the one named here stays
// out of the titles and is refused by the index setter until the constant names it.
constexpr int kWorkstreams = int(ViduzaInventoryWorkstream::enabling) + 1;
constexpr int kPriorities = int(ViduzaInventoryPriority::d) + 1;
constexpr int kDispositions = int(ViduzaInventoryDisposition::retireCandidate) + 1;

} // namespace

ViduzaInventoryAnnotationEditorModel::ViduzaInventoryAnnotationEditorModel(QObject* parent) : QObject(parent) {}

// Starts the editor over: unsaved edits and an earlier error are dropped. The worktree and scan
// are copied, while the store and clock are only referenced, so a clock passed in must outlive its
// use by save.
void ViduzaInventoryAnnotationEditorModel::setInputs(const VelmoraWorktree& worktree,
                                                     const std::optional<VelmoraWorktreeInventory>& inventory,
                                                     ViduzaInventoryAnnotationStore* store, const Clock* clock)
{
    m_worktree = worktree;
    m_inventory = inventory;
    m_store = store;
    m_clock = clock;
    // A null store is treated like a worktree without a note, so the editor still opens with a
    // fresh draft; save then reports the store as unavailable.
    if (const auto stored = store ? store->annotation(worktree) : std::nullopt) {
        m_draft = ViduzaInventoryAnnotationDraft(*stored);
        // Kept from the moment of loading and passed to the store on save, so the save refers to
        // the note the user actually started from.
        m_expectedRevision = stored->revision;
    } else {
        m_draft = ViduzaInventoryAnnotationDraft{};
        m_draft.source = QStringLiteral("Viduza manual review");
        // Revision 0 stands for starting without a stored note.
        m_expectedRevision = 0;
    }
    m_errorMessage.reset();
    emit draftChanged();
    emit textsChanged();
    emit errorChanged();
}

// One setter body for all text fields, chosen by member pointer. Equal text returns early, so a
// bound field writing back the value it was just given does not set off another draftChanged.
void ViduzaInventoryAnnotationEditorModel::setText(QString ViduzaInventoryAnnotationDraft::*field, const QString& text)
{
    if (m_draft.*field == text)
        return;
    m_draft.*field = text;
    emit draftChanged();
}

void ViduzaInventoryAnnotationEditorModel::setWorkstreamIndex(int index)
{
    // The range is checked before the cast, so an index such as -1 from a picker with no selection
    // is ignored and the draft never holds a value outside the enum. The other two index setters
    // follow the same rule.
    if (index < 0 || index >= kWorkstreams || index == workstreamIndex())
        return;
    m_draft.workstream = ViduzaInventoryWorkstream(index);
    emit draftChanged();
}

void ViduzaInventoryAnnotationEditorModel::setPriorityIndex(int index)
{
    if (index < 0 || index >= kPriorities || index == priorityIndex())
        return;
    m_draft.priority = ViduzaInventoryPriority(index);
    emit draftChanged();
}

void ViduzaInventoryAnnotationEditorModel::setDispositionIndex(int index)
{
    if (index < 0 || index >= kDispositions || index == dispositionIndex())
        return;
    m_draft.disposition = ViduzaInventoryDisposition(index);
    emit draftChanged();
}

QStringList ViduzaInventoryAnnotationEditorModel::workstreamTitles() const { return titles<ViduzaInventoryWorkstream>(kWorkstreams); }
QStringList ViduzaInventoryAnnotationEditorModel::priorityTitles() const { return titles<ViduzaInventoryPriority>(kPriorities); }
QStringList ViduzaInventoryAnnotationEditorModel::dispositionTitles() const { return titles<ViduzaInventoryDisposition>(kDispositions); }

QString ViduzaInventoryAnnotationEditorModel::title() const { return localizedText(u"Inventory notes"); }

QString ViduzaInventoryAnnotationEditorModel::notice() const
{
    return localizedText(u"These notes record a review decision. They do not authorize cleanup or removal.");
}

QVariantMap ViduzaInventoryAnnotationEditorModel::fieldTitles() const
{
    // The three picker entries are keyed by draft field, without the "Index" suffix their
    // properties carry.
    return {{QStringLiteral("purpose"), localizedText(u"Purpose")},
            {QStringLiteral("projectRelevance"), localizedText(u"Project relevance")},
            {QStringLiteral("workstream"), localizedText(u"Review workstream")},
            {QStringLiteral("priority"), localizedText(u"Priority")},
            {QStringLiteral("disposition"), localizedText(u"Human decision")},
            {QStringLiteral("nextAction"), localizedText(u"Next action")},
            {QStringLiteral("preservationEvidence"), localizedText(u"Preservation evidence")},
            {QStringLiteral("integrationEvidence"), localizedText(u"Integration evidence")},
            {QStringLiteral("activeTaskEvidence"), localizedText(u"Active task evidence")},
            {QStringLiteral("humanNotes"), localizedText(u"Human notes")},
            {QStringLiteral("agentNotes"), localizedText(u"Agent notes")},
            {QStringLiteral("source"), localizedText(u"Evidence source")}};
}

QString ViduzaInventoryAnnotationEditorModel::cancelTitle() const { return localizedText(u"Cancel"); }
QString ViduzaInventoryAnnotationEditorModel::saveTitle() const { return localizedText(u"Save notes"); }

std::optional<ViduzaInventoryAnnotationError>
ViduzaInventoryAnnotationEditorModel::scanCheck(const VelmoraWorktree& worktree, const std::optional<VelmoraWorktreeInventory>& inventory,
                                                std::int64_t now)
{
    using Kind = ViduzaInventoryAnnotationError::Kind;
    // Both age limits are inclusive. With now at 10,000, scans from 9,100 to 10,030 pass, while
    // 9,099 is too old and 10,031 too far ahead. A truncated scan is refused too, because a
    // worktree absent from it might merely have been cut off.
    if (!inventory || inventory->state != VelmoraWorktreeInventory::State::ready || inventory->isTruncated
        || inventory->generatedAtEpochSeconds <= 0 || inventory->generatedAtEpochSeconds - now > futureToleranceSeconds
        || now - inventory->generatedAtEpochSeconds > maxScanAgeSeconds)
        return ViduzaInventoryAnnotationError{Kind::staleInventory, {}};
    // Id, location and repository must all match the same entry, so a worktree that kept its id
    // but moved counts as changed.
    const bool present = std::any_of(inventory->worktrees.cbegin(), inventory->worktrees.cend(), [&](const VelmoraWorktree& entry) {
        return entry.id == worktree.id && entry.location == worktree.location && entry.repositoryID == worktree.repositoryID;
    });
    if (!present)
        return ViduzaInventoryAnnotationError{Kind::worktreeChanged, {}};
    return std::nullopt;
}

bool ViduzaInventoryAnnotationEditorModel::save()
{
    // Shared exit for every failed step: it shows the error and returns false without touching the
    // draft or the expected revision, so the user can correct the text and try again.
    const auto fail = [this](const ViduzaInventoryAnnotationError& error) {
        m_errorMessage = error.errorDescription();
        emit errorChanged();
        return false;
    };
    // Read once, so the scan's age and the time handed to the store come from the same instant.
    // Without a clock the system clock is used.
    const std::int64_t now = (m_clock ? *m_clock : SystemClock::shared()).nowEpochSeconds();
    if (const auto stale = scanCheck(m_worktree, m_inventory, now))
        return fail(*stale);
    // The store is held by QPointer, so this also catches one destroyed while the editor was open.
    if (!m_store)
        return fail({ViduzaInventoryAnnotationError::Kind::unavailable, {}});
    if (const auto identity = ViduzaInventoryAnnotationStore::validateWorktreeIdentity(m_worktree); !identity)
        return fail(identity.error());
    // The store receives this validated result, not the raw draft.
    const auto validated = m_draft.validated();
    if (!validated)
        return fail(validated.error());
    const auto saved = m_store->saveAnnotation(m_worktree, m_expectedRevision, validated.value(), now);
    if (!saved)
        return fail(saved.error());
    // Uses the annotations returned by the save, and does so before dismissal is requested, so
    // listeners closing the editor find the store already updated. The expected revision is not
    // advanced here; setInputs loads the new one when the note is edited again.
    m_store->setAnnotations(saved.value().second, std::nullopt);
    emit dismissRequested();
    return true;
}

QColor ViduzaInventoryAnnotationEditorModel::primaryTextColor() const { return QColor(Qt::white); }

QColor ViduzaInventoryAnnotationEditorModel::secondaryTextColor() const
{
    QColor color(Qt::white);
    color.setAlphaF(0.62f);
    return color;
}

QColor ViduzaInventoryAnnotationEditorModel::errorColor() const { return VelmoraSystemColor::red(); }

QColor ViduzaInventoryAnnotationEditorModel::fieldFill() const
{
    QColor color(Qt::white);
    color.setAlphaF(0.08f);
    return color;
}

} // namespace velmora

#include "moc_velmora_review_note_editor_model.cpp"
