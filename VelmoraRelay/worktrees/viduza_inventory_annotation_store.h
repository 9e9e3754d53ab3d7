#pragma once

// Review notes: what a person (or an agent for them) decided about one scanned worktree. All
// notes live in one JSON file of the app-group container ("viduza-inventory-notes-v1/
// annotations.json"), written whole under an exclusive lock on "annotations.lock" after a check of
// the revision the editor started from, so a note changed elsewhere is never overwritten. Whatever
// is read or written passes strict validation; a file that does not validate is reported and
// never overwritten. Main thread only.

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/json_coding.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmora {

struct VelmoraWorktree;

enum class ViduzaInventoryDisposition { unreviewed, keep, review, retireCandidate };
enum class ViduzaInventoryPriority { unspecified, a, b, c, d };
enum class ViduzaInventoryWorkstream { unassigned, app, adjacent, enabling };

QString rawValue(ViduzaInventoryDisposition value);
QString rawValue(ViduzaInventoryPriority value);
QString rawValue(ViduzaInventoryWorkstream value);
std::optional<ViduzaInventoryDisposition> fromRawValue(std::type_identity<ViduzaInventoryDisposition>, QStringView text);
std::optional<ViduzaInventoryPriority> fromRawValue(std::type_identity<ViduzaInventoryPriority>, QStringView text);
std::optional<ViduzaInventoryWorkstream> fromRawValue(std::type_identity<ViduzaInventoryWorkstream>, QStringView text);
// Shown as they stand.
QString title(ViduzaInventoryDisposition value);
QString title(ViduzaInventoryPriority value);
QString title(ViduzaInventoryWorkstream value);

struct ViduzaInventoryAnnotation {
    QString worktreeID;
    QString worktreeLocation;
    std::optional<QString> repositoryID;
    std::int64_t revision = 0;
    QString purpose;
    QString projectRelevance;
    std::optional<ViduzaInventoryWorkstream> workstream;
    ViduzaInventoryPriority priority = ViduzaInventoryPriority::unspecified;
    ViduzaInventoryDisposition disposition = ViduzaInventoryDisposition::unreviewed;
    QString humanNotes;
    QString agentNotes;
    QString preservationEvidence;
    QString integrationEvidence;
    QString activeTaskEvidence;
    QString nextAction;
    QString source;
    std::optional<std::int64_t> evidenceAsOfEpochSeconds;
    std::int64_t updatedAtEpochSeconds = 0;

    static ViduzaInventoryAnnotation fromJson(const json::Decoder& decoder);
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    friend bool operator==(const ViduzaInventoryAnnotation&, const ViduzaInventoryAnnotation&) = default;
};

struct ViduzaInventoryAnnotationError {
    enum class Kind { invalidField, unavailable, corruptStore, staleInventory, worktreeChanged, conflictingRevision, platform };
    Kind kind = Kind::unavailable;
    // The field name of invalidField; the platform's message of platform.
    QString detail;

    static ViduzaInventoryAnnotationError invalidField(QString name) { return {Kind::invalidField, std::move(name)}; }
    // Fixed English texts, shown unchanged.
    QString errorDescription() const;
    friend bool operator==(const ViduzaInventoryAnnotationError&, const ViduzaInventoryAnnotationError&) = default;
};

struct ViduzaInventoryAnnotationDraft {
    QString purpose;
    QString projectRelevance;
    ViduzaInventoryWorkstream workstream = ViduzaInventoryWorkstream::unassigned;
    ViduzaInventoryPriority priority = ViduzaInventoryPriority::unspecified;
    ViduzaInventoryDisposition disposition = ViduzaInventoryDisposition::unreviewed;
    QString humanNotes;
    QString agentNotes;
    QString preservationEvidence;
    QString integrationEvidence;
    QString activeTaskEvidence;
    QString nextAction;
    QString source;
    std::optional<std::int64_t> evidenceAsOfEpochSeconds;

    ViduzaInventoryAnnotationDraft() = default;
    explicit ViduzaInventoryAnnotationDraft(const ViduzaInventoryAnnotation& annotation);

    // Every text trimmed and within its limit, no control characters but tab and line feed, a
    // provenance present, an evidence time above 0 when given.
    Expected<ViduzaInventoryAnnotationDraft, ViduzaInventoryAnnotationError> validated() const;
    static Expected<QString, ViduzaInventoryAnnotationError> normalizedField(const QString& text, const QString& name, qsizetype limit);
    friend bool operator==(const ViduzaInventoryAnnotationDraft&, const ViduzaInventoryAnnotationDraft&) = default;
};

class ViduzaInventoryAnnotationStore : public QObject {
    Q_OBJECT
public:
    using Collection = QMap<QString, ViduzaInventoryAnnotation>;
    template <class T>
    using Result = Expected<T, ViduzaInventoryAnnotationError>;

    static constexpr qint64 maxFileBytes = 2'000'000;

    // The folder given, or "viduza-inventory-notes-v1" in the app-group container when none is;
    // an empty optional folder means the container is unavailable. Loads the notes at once.
    explicit ViduzaInventoryAnnotationStore(std::optional<QString> directory, QObject* parent = nullptr);
    static ViduzaInventoryAnnotationStore& shared();
    static std::optional<QString> standardDirectory();

    const Collection& annotations() const { return m_annotations; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<QString>& directory() const { return m_directory; }

    // The editor publishes a successful save with this.
    void setAnnotations(Collection annotations, std::optional<QString> loadError = std::nullopt);

    // The note of the worktree's id, when it was saved for the same location and repository.
    std::optional<ViduzaInventoryAnnotation> annotation(const VelmoraWorktree& worktree) const;
    static Result<void> validateWorktreeIdentity(const VelmoraWorktree& worktree);
    // Under the lock: re-reads the file, checks the revision, writes the new note; returns it
    // with the collection as it now stands in the file. Published state is left as it is.
    Result<std::pair<ViduzaInventoryAnnotation, Collection>> saveAnnotation(const VelmoraWorktree& worktree,
                                                                             std::int64_t expectedRevision,
                                                                             const ViduzaInventoryAnnotationDraft& draft,
                                                                             std::int64_t updatedAtEpochSeconds) const;

    Result<std::pair<std::int64_t, Collection>> readDocument() const;
    Result<void> writeDocument(std::int64_t schemaVersion, const Collection& annotations) const;
    static bool isValidStoredEntry(const QString& key, const ViduzaInventoryAnnotation& annotation);

signals:
    void annotationsChanged();

private:
    std::optional<QString> m_directory;
    Collection m_annotations;
    std::optional<QString> m_loadError;
};

} // namespace velmora
