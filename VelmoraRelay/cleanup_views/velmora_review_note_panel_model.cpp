/*
 * Turns a review note and an optional status message into the texts, colors and row maps that QML
 * reads. The host pushes data in through setInputs, and the changed signal then makes the bindings
 * read the getters again. A status message outranks the note: while one is set, both the rows and
 * the no-notes sentence are withheld. Nothing here edits or stores a note.
 */
#include "VelmoraRelay/cleanup_views/velmora_review_note_panel_model.h"

#include "VelmoraRelay/model/locale_format.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

namespace velmora {

ViduzaInventoryAnnotationPanelModel::ViduzaInventoryAnnotationPanelModel(QObject* parent) : QObject(parent) {}

void ViduzaInventoryAnnotationPanelModel::setInputs(const std::optional<ViduzaInventoryAnnotation>& annotation,
                                                    const std::optional<QString>& statusMessage)
{
    // Equal inputs return without a signal, so a store that publishes unrelated changes does not
    // make QML rebuild the rows.
    if (m_annotation == annotation && m_statusMessage == statusMessage)
        return;
    m_annotation = annotation;
    m_statusMessage = statusMessage;
    emit changed();
}

void ViduzaInventoryAnnotationPanelModel::setDateFormat(const QLocale& locale, const QTimeZone& timeZone)
{
    m_locale = locale;
    m_timeZone = timeZone;
    emit changed();
}

QString ViduzaInventoryAnnotationPanelModel::headerTitle() const { return localizedText(u"INVENTORY NOTES"); }

QString ViduzaInventoryAnnotationPanelModel::editTitle() const
{
    return m_annotation ? localizedText(u"Edit notes") : localizedText(u"Add notes");
}

QString ViduzaInventoryAnnotationPanelModel::emptyText() const { return localizedText(u"No review notes for this worktree yet."); }

QVariantList ViduzaInventoryAnnotationPanelModel::rows() const
{
    QVariantList rows;
    // This guard makes the dereference of m_annotation below valid, and it also keeps the rows
    // empty while a status message is set.
    if (!showsNote())
        return rows;
    const ViduzaInventoryAnnotation& note = *m_annotation;
    // Without a locale from setDateFormat, the current application language is looked up on each
    // call instead of being cached.
    const QLocale locale = m_locale.value_or(velmora_language::locale(velmora_language::current()));
    const auto date = [&](std::int64_t seconds) { return locale_format::dateText(seconds, u"yMdjmm", locale, m_timeZone); };
    // Only the visible label is upper-cased. The object names keep the label as written, so "Next
    // action" shows as "NEXT ACTION" but is named "ViduzaInventoryNotesRow.Next action" in every
    // locale.
    const auto add = [&](const char* label, const QString& value, bool shown) {
        if (!shown)
            return;
        const QString name = QString::fromLatin1(label);
        rows << QVariantMap{{QStringLiteral("label"), locale.toUpper(name)},
                            {QStringLiteral("value"), value},
                            {QStringLiteral("objectName"), QStringLiteral("ViduzaInventoryNotesRow.") + name},
                            {QStringLiteral("valueObjectName"), QStringLiteral("ViduzaInventoryNotesRow.") + name + QStringLiteral(".value")}};
    };
    add("Purpose", note.purpose, !note.purpose.isEmpty());
    add("Project relevance", note.projectRelevance, !note.projectRelevance.isEmpty());
    // The workstream, priority, decision and update-time rows are unconditional, so a note whose
    // texts are all empty and which has no evidence time still gives four rows.
    add("Review workstream", note.workstream ? title(*note.workstream) : QStringLiteral("Unassigned"), true);
    add("Priority", title(note.priority), true);
    add("Decision", title(note.disposition), true);
    add("Next action", note.nextAction, !note.nextAction.isEmpty());
    add("Human notes", note.humanNotes, !note.humanNotes.isEmpty());
    add("Agent notes", note.agentNotes, !note.agentNotes.isEmpty());
    add("Preservation", note.preservationEvidence, !note.preservationEvidence.isEmpty());
    add("Integration", note.integrationEvidence, !note.integrationEvidence.isEmpty());
    add("Active task", note.activeTaskEvidence, !note.activeTaskEvidence.isEmpty());
    add("Source", note.source, !note.source.isEmpty());
    // The test has to stand outside add: arguments are evaluated before the call, so passing it as
    // the shown flag would still dereference an empty optional.
    if (note.evidenceAsOfEpochSeconds)
        add("Evidence as of", date(*note.evidenceAsOfEpochSeconds), true);
    add("Notes updated", date(note.updatedAtEpochSeconds), true);
    return rows;
}

QString ViduzaInventoryAnnotationPanelModel::footnote() const { return localizedText(u"Review note · not removal approval"); }

QColor ViduzaInventoryAnnotationPanelModel::primaryTextColor() const { return QColor(Qt::white); }

QColor ViduzaInventoryAnnotationPanelModel::secondaryTextColor() const
{
    QColor color(Qt::white);
    color.setAlphaF(0.62f);
    return color;
}

QColor ViduzaInventoryAnnotationPanelModel::errorColor() const { return VelmoraSystemColor::red(); }
QColor ViduzaInventoryAnnotationPanelModel::buttonColor() const { return VelmoraSystemColor::blue(); }

} // namespace velmora

#include "moc_velmora_review_note_panel_model.cpp"
