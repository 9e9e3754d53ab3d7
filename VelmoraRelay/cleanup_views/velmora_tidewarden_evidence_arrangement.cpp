/*
 * Gives the evidence elements their names and turns an ordered list of them into rows with the
 * space above each. rows() does the pairing and rowTopSpacings takes its result, matching spacings
 * to rows by index. Hashing and name lookup both rest on rawValue, and lookup and the standard
 * arrangement on allCases, so a new element has to be added to both. The standard() objects are
 * shared, constant and initialized once, even when threads race for the first call.
 */
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_evidence_arrangement.h"

namespace velmora {

const VelmoraTidewardenBucketAppearance& VelmoraTidewardenBucketAppearance::standard()
{
    static const VelmoraTidewardenBucketAppearance appearance;
    return appearance;
}

QString rawValue(VelmoraTidewardenEvidenceElement element)
{
    switch (element) {
    case VelmoraTidewardenEvidenceElement::localBranch:
        return QStringLiteral("localBranch");
    case VelmoraTidewardenEvidenceElement::location:
        return QStringLiteral("location");
    case VelmoraTidewardenEvidenceElement::activity:
        return QStringLiteral("activity");
    case VelmoraTidewardenEvidenceElement::changes:
        return QStringLiteral("changes");
    case VelmoraTidewardenEvidenceElement::worktreeCreated:
        return QStringLiteral("worktreeCreated");
    case VelmoraTidewardenEvidenceElement::lastFileChange:
        return QStringLiteral("lastFileChange");
    case VelmoraTidewardenEvidenceElement::branchStatus:
        return QStringLiteral("branchStatus");
    case VelmoraTidewardenEvidenceElement::divider:
        return QStringLiteral("divider");
    case VelmoraTidewardenEvidenceElement::cleanupNote:
        return QStringLiteral("cleanupNote");
    case VelmoraTidewardenEvidenceElement::copy:
        return QStringLiteral("copy");
    }
    return {};
}

size_t qHash(VelmoraTidewardenEvidenceElement element, size_t seed) noexcept
{
    // The set of full-width elements needs this hash. Equal elements have equal names and so equal
    // hashes, as a set requires.
    return ::qHash(rawValue(element), seed);
}

namespace velmora_tidewarden_evidence_element {

const QList<VelmoraTidewardenEvidenceElement>& allCases()
{
    using E = VelmoraTidewardenEvidenceElement;
    static const QList<E> cases{E::localBranch,    E::location,     E::activity, E::changes,     E::worktreeCreated,
                                E::lastFileChange, E::branchStatus, E::divider,  E::cleanupNote, E::copy};
    return cases;
}

std::optional<VelmoraTidewardenEvidenceElement> fromRawValue(QStringView text)
{
    // Searching through rawValue keeps both directions in step without a second table; text that
    // matches no name, the empty string included, gives nothing.
    for (VelmoraTidewardenEvidenceElement element : allCases()) {
        if (rawValue(element) == text)
            return element;
    }
    return std::nullopt;
}

} // namespace velmora_tidewarden_evidence_element

QList<VelmoraTidewardenEvidenceArrangement::Row> VelmoraTidewardenEvidenceArrangement::rows() const
{
    QList<Row> rows;
    // Holds the first half of a pair until its partner comes. The standard order gives six rows:
    // branch with location, activity with changes, created with last change, then the status and
    // the divider alone, then note with copy.
    std::optional<VelmoraTidewardenEvidenceElement> pending;
    for (VelmoraTidewardenEvidenceElement element : order) {
        if (!fullWidthElements.isEmpty() && fullWidthElements.contains(element)) {
            // The waiting element is written out first, which keeps the order and stops a pair
            // from forming across a full-width row: activity, divider, copy become three rows.
            if (pending) {
                rows.append({{*pending}, false});
                pending.reset();
            }
            rows.append({{element}, true});
        } else if (!pending) {
            pending = element;
        } else {
            rows.append({{*pending, element}, false});
            pending.reset();
        }
    }
    if (pending)
        rows.append({{*pending}, false});
    return rows;
}

const VelmoraTidewardenEvidenceArrangement& VelmoraTidewardenEvidenceArrangement::standard()
{
    static const VelmoraTidewardenEvidenceArrangement arrangement{
        velmora_tidewarden_evidence_element::allCases(),
        {VelmoraTidewardenEvidenceElement::branchStatus, VelmoraTidewardenEvidenceElement::divider}};
    return arrangement;
}

const VelmoraTidewardenWorktreeDataAppearance& VelmoraTidewardenWorktreeDataAppearance::standard()
{
    // A default-made appearance has an empty arrangement, which yields no rows, so the standard
    // one is filled in here before it becomes constant.
    static const VelmoraTidewardenWorktreeDataAppearance appearance = [] {
        VelmoraTidewardenWorktreeDataAppearance made;
        made.arrangement = VelmoraTidewardenEvidenceArrangement::standard();
        return made;
    }();
    return appearance;
}

QList<double> VelmoraTidewardenWorktreeDataAppearance::rowTopSpacings(
    const QList<VelmoraTidewardenEvidenceArrangement::Row>& rows) const
{
    QList<double> spacings;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == 0) {
            spacings.append(0);
            continue;
        }
        // Looking at this row and the one before gives the section spacing both above and below a
        // divider. Both spacings default to 14, so the choice shows only once one of them is
        // changed.
        const bool nearDivider = rows.at(i).elements.contains(VelmoraTidewardenEvidenceElement::divider)
                                 || rows.at(i - 1).elements.contains(VelmoraTidewardenEvidenceElement::divider);
        spacings.append(nearDivider ? sectionSpacing : fieldRowSpacing);
    }
    return spacings;
}

} // namespace velmora
