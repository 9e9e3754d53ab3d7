/*
 * Adapts one worktree's evidence texts for a QML view, as row maps, strings and colours. setInputs
 * builds the m_texts object that the worktree getters read. Until then rows, statusFields and the
 * text getters that depend on it return empty values, and the status dot stays dim. Nothing
 * derived is cached: each read computes its result again, and the single changed signal tells the
 * view to read again, so code that alters m_texts, m_width or m_didCopy must emit it afterwards.
 * copyEvidence also flips m_didCopy for a short time, which only affects the button's title and
 * symbol.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_section_model.h"

#include "VelmoraRelay/cleanup_views/velmora_tidewarden_inventory_texts.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_stage_style.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace velmora {

namespace {

// White at a given opacity from 0 to 1; the explicit cast is there because Qt 6's setAlphaF takes
// a float.
QColor evidenceWhite(double opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Builds the map for one label and value pair. The label is upper-cased here, so callers pass
// "Live check" and the view receives "LIVE CHECK". The value keeps its case, which matters for
// paths, branch names and commit hashes.
QVariantMap field(const QString& label, const QString& value, const QString& objectName)
{
    return {{QStringLiteral("label"), label.toUpper()},
            {QStringLiteral("value"), value},
            {QStringLiteral("objectName"), objectName},
            {QStringLiteral("valueObjectName"), objectName + QStringLiteral(".value")}};
}

// The accent of the retire stage doubles as the colour of a contained tip, so a change to that
// stage's accent also recolours the status dot and its glow.
QColor contained()
{
    return velmora_tidewarden_stage::accentColor(VelmoraTidewardenStage::retire);
}

} // namespace

VelmoraTidewardenEvidenceSectionModel::VelmoraTidewardenEvidenceSectionModel(QObject* parent)
    : QObject(parent)
{
}

void VelmoraTidewardenEvidenceSectionModel::setInputs(const VelmoraWorktree& worktree,
                                                      const std::optional<VelmoraWorktreeInventory>& inventory,
                                                      VelmoraWorktreeToolName toolName, VelmoraTidewardenStage stage)
{
    // The constructor resets locale and zone to the application's defaults, so a format chosen
    // through setDateFormat is saved first and put back. It has to be read before emplace, which
    // destroys the old object.
    if (m_texts) {
        QLocale locale = m_texts->locale;
        QTimeZone zone = m_texts->timeZone;
        m_texts.emplace(worktree, inventory, toolName, stage);
        m_texts->locale = locale;
        m_texts->timeZone = zone;
    } else {
        m_texts.emplace(worktree, inventory, toolName, stage);
    }
    emit changed();
}

void VelmoraTidewardenEvidenceSectionModel::setDateFormat(const QLocale& locale, const QTimeZone& timeZone)
{
    // The format lives inside m_texts, so a call made before the first setInputs has nothing to
    // act on and is not remembered. Call setInputs first.
    if (!m_texts)
        return;
    m_texts->locale = locale;
    m_texts->timeZone = timeZone;
    emit changed();
}

// Builds the map for one element in two steps: the switch fills in label and value for the text
// fields, then the inserts give every element the same set of keys. The caller must have checked
// m_texts, as rows does, because it is dereferenced here without a test.
QVariantMap VelmoraTidewardenEvidenceSectionModel::cell(VelmoraTidewardenEvidenceElement element) const
{
    using E = VelmoraTidewardenEvidenceElement;
    const VelmoraTidewardenEvidenceTexts& texts = *m_texts;
    QVariantMap made;
    switch (element) {
    case E::localBranch:
        made = field(QStringLiteral("Local branch"), texts.localBranchText(), QString());
        break;
    case E::location:
        made = field(QStringLiteral("Location"), texts.worktree.location, QString());
        break;
    case E::activity:
        made = field(QStringLiteral("Activity"), texts.activityText(), QString());
        break;
    case E::changes:
        made = field(QStringLiteral("Changes"), velmora_tidewarden_inventory_texts::changeSummary(texts.worktree), QString());
        break;
    case E::worktreeCreated:
        made = field(QStringLiteral("Worktree created"), texts.worktreeCreatedText(), QString());
        break;
    case E::lastFileChange:
        made = field(QStringLiteral("Last file change"), texts.lastFileChangeText(), QString());
        break;
    // These elements have no label or value of their own; the flags set below tell the view which
    // of its parts to draw, and that part reads its text from the model's other properties.
    case E::branchStatus:
    case E::divider:
    case E::cleanupNote:
    case E::copy:
        break;
    }
    // Must run before the next insert. Only elements built by field hold a label at this point;
    // once the empty default is added, the key exists in every map and the test would be true for
    // all of them.
    made.insert(QStringLiteral("isField"), made.contains(QStringLiteral("label")));
    made.insert(QStringLiteral("label"), made.value(QStringLiteral("label")).toString());
    made.insert(QStringLiteral("value"), made.value(QStringLiteral("value")).toString());
    made.insert(QStringLiteral("element"), rawValue(element));
    made.insert(QStringLiteral("isBranchStatus"), element == E::branchStatus);
    made.insert(QStringLiteral("isDivider"), element == E::divider);
    made.insert(QStringLiteral("isNote"), element == E::cleanupNote);
    made.insert(QStringLiteral("isCopy"), element == E::copy);
    // Replaces the empty name that the field cells were built with, so each cell is named after
    // its element.
    made.insert(QStringLiteral("objectName"), QStringLiteral("TidewardenEvidence.") + rawValue(element));
    return made;
}

QVariantList VelmoraTidewardenEvidenceSectionModel::rows() const
{
    if (!m_texts)
        return {};
    const QList<VelmoraTidewardenEvidenceArrangement::Row> rows = m_appearance.arrangement.rows();
    // The spacings are computed from this same list of rows and read by the same index in the
    // loop, so there must be one entry for each row.
    const QList<double> spacings = m_appearance.rowTopSpacings(rows);
    QVariantList list;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVariantList cells;
        for (VelmoraTidewardenEvidenceElement element : rows.at(i).elements)
            cells.append(cell(element));
        list.append(QVariantMap{
            {QStringLiteral("objectName"), QStringLiteral("TidewardenEvidenceRow.%1").arg(i)},
            {QStringLiteral("topSpacing"), spacings.at(i)},
            {QStringLiteral("isFullWidth"), rows.at(i).isFullWidth},
            {QStringLiteral("cellWidth"), cellWidth(rows.at(i).isFullWidth)},
            {QStringLiteral("cells"), cells},
        });
    }
    return list;
}

void VelmoraTidewardenEvidenceSectionModel::setWidth(double width)
{
    // Setting the same width again emits nothing, which keeps a view that writes its width on each
    // layout pass from rebuilding all rows needlessly.
    if (m_width == width)
        return;
    m_width = width;
    emit changed();
}

double VelmoraTidewardenEvidenceSectionModel::cellWidth(bool isFullWidth) const
{
    // The width is 0 until the view sets it, so subtracting both insets can go negative; the clamp
    // keeps it at 0. For example, width 400 with an inset of 16 leaves 368, and with a column
    // spacing of 12 a paired cell gets (368 - 12) / 2 = 178.
    const double content = std::max(m_width - 2 * m_appearance.contentInset, 0.0);
    if (isFullWidth)
        return content;
    // Clamped a second time because the content can be narrower than the column spacing.
    return std::max((content - m_appearance.fieldColumnSpacing) / 2, 0.0);
}

QString VelmoraTidewardenEvidenceSectionModel::statusTitle() const
{
    return m_texts ? m_texts->branchStatusTitle() : QString();
}

bool VelmoraTidewardenEvidenceSectionModel::statusGlows() const
{
    // Only a verified containment lights the dot. Not contained and unknown look alike here, and
    // statusAccessibleValue is what tells them apart.
    return m_texts && m_texts->effectiveContainment() == VelmoraDefaultBranchContainment::contained;
}

QColor VelmoraTidewardenEvidenceSectionModel::statusDotColor() const
{
    return statusGlows() ? contained() : evidenceWhite(0.14);
}

QColor VelmoraTidewardenEvidenceSectionModel::statusGlowColor() const
{
    // The view always gets a valid colour, so it can bind to this without testing statusGlows
    // first.
    if (!statusGlows())
        return QColor(Qt::transparent);
    QColor glow = contained();
    glow.setAlphaF(0.65f);
    return glow;
}

QString VelmoraTidewardenEvidenceSectionModel::statusAccessibleValue() const
{
    if (!m_texts)
        return {};
    // There is no default case, so compilers that warn about unhandled enumerators will point here
    // when one is added. Unknown leaves the switch and is reported as unverified.
    switch (m_texts->effectiveContainment()) {
    case VelmoraDefaultBranchContainment::contained:
        return QStringLiteral("Contained");
    case VelmoraDefaultBranchContainment::notContained:
        return QStringLiteral("Not contained");
    case VelmoraDefaultBranchContainment::unknown:
        break;
    }
    return QStringLiteral("Unverified");
}

QString VelmoraTidewardenEvidenceSectionModel::statusHelp() const
{
    return m_texts ? m_texts->defaultBranchText() : QString();
}

QVariantList VelmoraTidewardenEvidenceSectionModel::statusFields() const
{
    if (!m_texts || !m_texts->worktree.details)
        return {};
    const VelmoraWorktreeDetails& details = *m_texts->worktree.details;
    QVariantList fields;
    // The three fields are tested independently, so the list holds from zero to three entries in
    // this order. The tip needs verified evidence as well as a recorded head, while the check time
    // and the diagnostic are shown whether or not the evidence was verified.
    if (details.hasVerifiedDefaultBranchEvidence() && details.defaultBranchHead)
        fields.append(field(QStringLiteral("Verified remote tip"), *details.defaultBranchHead,
                            QStringLiteral("TidewardenVerifiedDefaultBranchHead")));
    if (details.defaultBranchCheckedAt)
        fields.append(field(QStringLiteral("Live check"), *details.defaultBranchCheckedAt,
                            QStringLiteral("TidewardenDefaultBranchCheckedAt")));
    if (details.defaultBranchDiagnostic)
        fields.append(field(QStringLiteral("Verification"),
                            velmora_default_branch_diagnostic::failureText(*details.defaultBranchDiagnostic),
                            QStringLiteral("TidewardenDefaultBranchDiagnostic")));
    return fields;
}

QString VelmoraTidewardenEvidenceSectionModel::cleanupNote() const
{
    return m_texts ? m_texts->cleanupNote() : QString();
}

QString VelmoraTidewardenEvidenceSectionModel::copyTitle() const
{
    return m_didCopy ? localizedText(u"Copied") : localizedText(u"Copy");
}

QString VelmoraTidewardenEvidenceSectionModel::copySymbol() const
{
    return m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

QString VelmoraTidewardenEvidenceSectionModel::copyHelp() const
{
    return localizedText(u"Copy this worktree’s evidence for pasting into a chat");
}

QColor VelmoraTidewardenEvidenceSectionModel::primaryTextColor() const
{
    return QColor(Qt::white);
}

QColor VelmoraTidewardenEvidenceSectionModel::secondaryTextColor() const
{
    return evidenceWhite(0.62);
}

QColor VelmoraTidewardenEvidenceSectionModel::dividerColor() const
{
    return evidenceWhite(0.1);
}

void VelmoraTidewardenEvidenceSectionModel::copyEvidence()
{
    if (!m_texts)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(m_texts->evidenceCopyText());
    }
    // copyTitle and copySymbol read this flag, so it has to be set before the signal makes the
    // view ask for them again.
    m_didCopy = true;
    emit changed();
    Scheduler& scheduler = m_scheduler ? *m_scheduler : SystemScheduler::shared();
    // Each copy schedules its own reset. With copies at 0 s and 1 s, the first reset at 1.5 s ends
    // the confirmation, and the second at 2.5 s finds the flag already false.
    scheduler.schedule(std::chrono::milliseconds(1500), this, [this] {
        m_didCopy = false;
        emit changed();
    });
}

} // namespace velmora

#include "moc_velmora_tidewarden_evidence_section_model.cpp"
