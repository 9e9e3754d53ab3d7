#pragma once

// The metrics the stage cards share (their headers, worktree rows and evidence) and the pieces of a
// worktree's evidence block with the rule that pairs them into rows.

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

// The sizes and opacities of a stage bucket's header.
struct VelmoraTidewardenBucketAppearance {
    double titleSize = 13.5;
    double summarySize = 12.5;
    double countLabelSize = 12;
    double nodeDiameter = 42;
    double nodeNumberSize = 15;
    double nodeOutlineWidth = 1.5;
    double nodeFillOpacity = 0.82;
    double nodeGlowRadius = 7;
    double nodeGlowOpacity = 0.3;

    // The one appearance every card reads, made on first use.
    static const VelmoraTidewardenBucketAppearance& standard();

    friend bool operator==(const VelmoraTidewardenBucketAppearance&, const VelmoraTidewardenBucketAppearance&) = default;
};

// One piece of a worktree's evidence block. Declaration order is the order of all cases.
enum class VelmoraTidewardenEvidenceElement {
    localBranch,
    location,
    activity,
    changes,
    worktreeCreated,
    lastFileChange,
    branchStatus,
    divider,
    cleanupNote,
    copy,
};

// The case name.
QString rawValue(VelmoraTidewardenEvidenceElement element);
size_t qHash(VelmoraTidewardenEvidenceElement element, size_t seed = 0) noexcept;

namespace velmora_tidewarden_evidence_element {
const QList<VelmoraTidewardenEvidenceElement>& allCases();
// Exact, case-sensitive.
std::optional<VelmoraTidewardenEvidenceElement> fromRawValue(QStringView text);
} // namespace velmora_tidewarden_evidence_element

struct VelmoraTidewardenEvidenceArrangement {
    QList<VelmoraTidewardenEvidenceElement> order;
    QSet<VelmoraTidewardenEvidenceElement> fullWidthElements;

    struct Row {
        QList<VelmoraTidewardenEvidenceElement> elements;
        bool isFullWidth = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Walking `order`: a full-width element first closes a waiting element into a half row of its
    // own, then takes a row alone; other elements pair up with the next one; a last waiting element
    // forms a half row.
    QList<Row> rows() const;

    // All ten elements in declaration order; the branch status and the divider take a row alone.
    static const VelmoraTidewardenEvidenceArrangement& standard();
};

// The sizes of the worktree rows and of the evidence section.
struct VelmoraTidewardenWorktreeDataAppearance {
    double headerTitleSize = 14;
    double headerSizeSize = 12;
    double fieldLabelSize = 9;
    double fieldValueSize = 12;
    double statusSize = 9;
    double noteSize = 12;
    double copySize = 13;
    double statusDotDiameter = 10;
    double headerHeight = 54;
    double contentInset = 16;
    double fieldRowSpacing = 14;
    double fieldColumnSpacing = 14;
    double labelValueSpacing = 2;
    double sectionSpacing = 14;
    VelmoraTidewardenEvidenceArrangement arrangement;

    // The standard sizes with the standard arrangement, made on first use.
    static const VelmoraTidewardenWorktreeDataAppearance& standard();

    // The space above each row of `rows`: none above the first, the section spacing next to a
    // divider, the field row spacing otherwise.
    QList<double> rowTopSpacings(const QList<VelmoraTidewardenEvidenceArrangement::Row>& rows) const;
};

} // namespace velmora
