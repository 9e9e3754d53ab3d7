/*
 * Keeps review notes on disk and guards each step between the editor and the file. The constructor
 * publishes what readDocument accepts, or an error text. For a save, saveAnnotation takes the
 * lock, reads the file again, compares revisions and hands the whole collection to writeDocument;
 * the published notes change only when setAnnotations is called afterwards. Drafts and worktree
 * identities are to be checked with validated and validateWorktreeIdentity before a save, as
 * saveAnnotation stores what it is given. The same draft rules are applied to every entry on
 * reading, so a single entry that breaks them makes the whole file unreadable.
 */
#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"

#include "VelmoraRelay/board/velmora_worktree.h"
#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/file_lock.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <boost/json/value.hpp>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

// These texts are the ones rawValue and fromRawValue exchange. They are kept apart from the titles
// below, so the wording on screen can change without touching them.
constexpr RawValueRow<ViduzaInventoryDisposition> kDispositionRows[] = {
    {ViduzaInventoryDisposition::unreviewed, "unreviewed"},
    {ViduzaInventoryDisposition::keep, "keep"},
    {ViduzaInventoryDisposition::review, "review"},
    {ViduzaInventoryDisposition::retireCandidate, "retireCandidate"},
};
constexpr RawValueRow<ViduzaInventoryPriority> kPriorityRows[] = {
    {ViduzaInventoryPriority::unspecified, "unspecified"}, {ViduzaInventoryPriority::a, "A"}, {ViduzaInventoryPriority::b, "B"},
    {ViduzaInventoryPriority::c, "C"},                     {ViduzaInventoryPriority::d, "D"},
};
constexpr RawValueRow<ViduzaInventoryWorkstream> kWorkstreamRows[] = {
    {ViduzaInventoryWorkstream::unassigned, "unassigned"},
    {ViduzaInventoryWorkstream::app, "app"},
    {ViduzaInventoryWorkstream::adjacent, "adjacent"},
    {ViduzaInventoryWorkstream::enabling, "enabling"},
};

using Error = ViduzaInventoryAnnotationError;

// Limits count UTF-8 bytes, not QString units: "é" has size 1 but counts as 2.
qsizetype utf8Length(const QString& text) { return text.toUtf8().size(); }

// Two absent identifiers are equal; an absent one never equals a present one, not even an empty
// text.
bool sameRepository(const std::optional<QString>& a, const std::optional<QString>& b) { return a == b; }

} // namespace

QString rawValue(ViduzaInventoryDisposition v) { return rawValueIn(kDispositionRows, v); }
QString rawValue(ViduzaInventoryPriority v) { return rawValueIn(kPriorityRows, v); }
QString rawValue(ViduzaInventoryWorkstream v) { return rawValueIn(kWorkstreamRows, v); }
// The type_identity argument carries no data. It selects the overload, since functions cannot
// differ by return type alone.
std::optional<ViduzaInventoryDisposition> fromRawValue(std::type_identity<ViduzaInventoryDisposition>, QStringView t)
{
    return valueForRawIn(kDispositionRows, t);
}
std::optional<ViduzaInventoryPriority> fromRawValue(std::type_identity<ViduzaInventoryPriority>, QStringView t)
{
    return valueForRawIn(kPriorityRows, t);
}
std::optional<ViduzaInventoryWorkstream> fromRawValue(std::type_identity<ViduzaInventoryWorkstream>, QStringView t)
{
    return valueForRawIn(kWorkstreamRows, t);
}

QString title(ViduzaInventoryDisposition v)
{
    switch (v) {
    case ViduzaInventoryDisposition::unreviewed: return QStringLiteral("Unreviewed");
    case ViduzaInventoryDisposition::keep: return QStringLiteral("Keep");
    case ViduzaInventoryDisposition::review: return QStringLiteral("Review");
    case ViduzaInventoryDisposition::retireCandidate: return QStringLiteral("Retire candidate");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks a title.
    return {};
}
QString title(ViduzaInventoryPriority v)
{
    switch (v) {
    case ViduzaInventoryPriority::unspecified: return QStringLiteral("Not assigned");
    case ViduzaInventoryPriority::a: return QStringLiteral("A \u00B7 protect or resolve soon");
    case ViduzaInventoryPriority::b: return QStringLiteral("B \u00B7 preserve and decide");
    case ViduzaInventoryPriority::c: return QStringLiteral("C \u00B7 optional project value");
    case ViduzaInventoryPriority::d: return QStringLiteral("D \u00B7 reclaim review");
    }
    return {};
}
QString title(ViduzaInventoryWorkstream v)
{
    switch (v) {
    case ViduzaInventoryWorkstream::unassigned: return QStringLiteral("Unassigned");
    case ViduzaInventoryWorkstream::app: return QStringLiteral("App development");
    case ViduzaInventoryWorkstream::adjacent: return QStringLiteral("Adjacent platforms & growth");
    case ViduzaInventoryWorkstream::enabling: return QStringLiteral("Enabling work");
    }
    return {};
}

// The keys must stay in step with toJson. A required key that is missing throws a DecodingError,
// which readDocument turns into corruptStore for the whole file, so a new field has to be optional
// if files without it are to stay readable.
ViduzaInventoryAnnotation ViduzaInventoryAnnotation::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ViduzaInventoryAnnotation a;
    a.worktreeID = o.required<QString>("worktreeID");
    a.worktreeLocation = o.required<QString>("worktreeLocation");
    a.repositoryID = o.optional<QString>("repositoryID");
    a.revision = o.required<std::int64_t>("revision");
    a.purpose = o.required<QString>("purpose");
    a.projectRelevance = o.required<QString>("projectRelevance");
    a.workstream = o.optional<ViduzaInventoryWorkstream>("workstream");
    a.priority = o.required<ViduzaInventoryPriority>("priority");
    a.disposition = o.required<ViduzaInventoryDisposition>("disposition");
    a.humanNotes = o.required<QString>("humanNotes");
    a.agentNotes = o.required<QString>("agentNotes");
    a.preservationEvidence = o.required<QString>("preservationEvidence");
    a.integrationEvidence = o.required<QString>("integrationEvidence");
    a.activeTaskEvidence = o.required<QString>("activeTaskEvidence");
    a.nextAction = o.required<QString>("nextAction");
    a.source = o.required<QString>("source");
    a.evidenceAsOfEpochSeconds = o.optional<std::int64_t>("evidenceAsOfEpochSeconds");
    a.updatedAtEpochSeconds = o.required<std::int64_t>("updatedAtEpochSeconds");
    return a;
}

// The three optional fields go through putIfPresent, matching the optional reads in fromJson.
boost::json::value ViduzaInventoryAnnotation::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("worktreeID", worktreeID).put("worktreeLocation", worktreeLocation).putIfPresent("repositoryID", repositoryID);
    e.put("revision", revision).put("purpose", purpose).put("projectRelevance", projectRelevance);
    e.putIfPresent("workstream", workstream).put("priority", priority).put("disposition", disposition);
    e.put("humanNotes", humanNotes).put("agentNotes", agentNotes).put("preservationEvidence", preservationEvidence);
    e.put("integrationEvidence", integrationEvidence).put("activeTaskEvidence", activeTaskEvidence);
    e.put("nextAction", nextAction).put("source", source).putIfPresent("evidenceAsOfEpochSeconds", evidenceAsOfEpochSeconds);
    e.put("updatedAtEpochSeconds", updatedAtEpochSeconds);
    return e.take();
}

// Only two kinds use detail: invalidField puts it in front, as in "Human notes is too long or
// contains unsupported characters.", and platform shows it alone.
QString ViduzaInventoryAnnotationError::errorDescription() const
{
    switch (kind) {
    case Kind::invalidField: return detail + QStringLiteral(" is too long or contains unsupported characters.");
    case Kind::unavailable: return QStringLiteral("Local Viduza notes storage is unavailable. Nothing was saved.");
    case Kind::corruptStore: return QStringLiteral("Stored Viduza notes could not be read safely. Nothing was overwritten.");
    case Kind::staleInventory: return QStringLiteral("The worktree scan is stale or incomplete. Refresh Viduza before saving.");
    case Kind::worktreeChanged: return QStringLiteral("This exact worktree is no longer in the current scan. Refresh before saving.");
    case Kind::conflictingRevision: return QStringLiteral("These notes changed elsewhere. Reopen them before saving.");
    case Kind::platform: return detail;
    }
    return {};
}

// An absent workstream becomes unassigned here. Since a draft always holds a value, saving it
// again stores "unassigned" explicitly where the note had none.
ViduzaInventoryAnnotationDraft::ViduzaInventoryAnnotationDraft(const ViduzaInventoryAnnotation& a)
    : purpose(a.purpose), projectRelevance(a.projectRelevance), workstream(a.workstream.value_or(ViduzaInventoryWorkstream::unassigned)),
      priority(a.priority), disposition(a.disposition), humanNotes(a.humanNotes), agentNotes(a.agentNotes),
      preservationEvidence(a.preservationEvidence), integrationEvidence(a.integrationEvidence),
      activeTaskEvidence(a.activeTaskEvidence), nextAction(a.nextAction), source(a.source),
      evidenceAsOfEpochSeconds(a.evidenceAsOfEpochSeconds)
{
}

// Trimming comes before measuring, so surrounding white space does not use up the limit. The limit
// is inclusive and in bytes: 240 allows 240 ASCII letters or 120 "é".
Expected<QString, ViduzaInventoryAnnotationError> ViduzaInventoryAnnotationDraft::normalizedField(const QString& text, const QString& name,
                                                                                                 qsizetype limit)
{
    const QString trimmed = text.trimmed();
    if (utf8Length(trimmed) > limit)
        return unexpected(Error::invalidField(name));
    for (const char32_t scalar : trimmed.toUcs4()) {
        // Tab (0x09) and line feed (0x0A) are allowed. A carriage return inside the text is
        // refused, so text with CR LF line ends fails, whereas one at either end has already been
        // trimmed away.
        if (scalar < 0x20 && scalar != 0x09 && scalar != 0x0A)
            return unexpected(Error::invalidField(name));
    }
    return trimmed;
}

// Works on a copy and returns it with the trimmed texts; the draft itself is unchanged.
// Workstream, priority and disposition are carried over as they are.
Expected<ViduzaInventoryAnnotationDraft, ViduzaInventoryAnnotationError> ViduzaInventoryAnnotationDraft::validated() const
{
    ViduzaInventoryAnnotationDraft out = *this;
    // Pairs each text member with the name used in its error and its byte limit. The first failing
    // row ends the check, so the order decides which field is reported when several are wrong.
    const std::pair<QString ViduzaInventoryAnnotationDraft::*, std::pair<const char*, qsizetype>> fields[] = {
        {&ViduzaInventoryAnnotationDraft::purpose, {"Purpose", 240}},
        {&ViduzaInventoryAnnotationDraft::projectRelevance, {"Project relevance", 240}},
        {&ViduzaInventoryAnnotationDraft::humanNotes, {"Human notes", 2000}},
        {&ViduzaInventoryAnnotationDraft::agentNotes, {"Agent notes", 2000}},
        {&ViduzaInventoryAnnotationDraft::preservationEvidence, {"Preservation evidence", 1000}},
        {&ViduzaInventoryAnnotationDraft::integrationEvidence, {"Integration evidence", 1000}},
        {&ViduzaInventoryAnnotationDraft::activeTaskEvidence, {"Active task evidence", 1000}},
        {&ViduzaInventoryAnnotationDraft::nextAction, {"Next action", 500}},
        {&ViduzaInventoryAnnotationDraft::source, {"Provenance", 240}},
    };
    for (const auto& [member, rule] : fields) {
        auto clean = normalizedField(this->*member, QString::fromLatin1(rule.first), rule.second);
        if (!clean)
            return unexpected(clean.error());
        out.*member = clean.value();
    }
    // The source is tested after trimming, so one made of spaces counts as missing. An evidence
    // time of 0 or below is reported under the same name, "Provenance".
    if (out.source.isEmpty() || (out.evidenceAsOfEpochSeconds && *out.evidenceAsOfEpochSeconds <= 0))
        return unexpected(Error::invalidField(QStringLiteral("Provenance")));
    return out;
}

// ---- the store ----

std::optional<QString> ViduzaInventoryAnnotationStore::standardDirectory()
{
    const QString container = AppPaths::appGroupContainerDirectory();
    if (container.isEmpty())
        return std::nullopt;
    return container + QStringLiteral("/viduza-inventory-notes-v1");
}

// m_directory has to be set before readDocument runs, since that reads it. A failed read leaves
// the collection empty with the reason in m_loadError, so an empty collection alone does not mean
// there are no notes.
ViduzaInventoryAnnotationStore::ViduzaInventoryAnnotationStore(std::optional<QString> directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory))
{
    if (auto read = readDocument())
        m_annotations = read.value().second;
    else
        m_loadError = read.error().errorDescription();
}

// Created once, on the first call, and never deleted, so the reference stays valid until the
// process ends, even while other static objects are being destroyed.
ViduzaInventoryAnnotationStore& ViduzaInventoryAnnotationStore::shared()
{
    static ViduzaInventoryAnnotationStore* store = new ViduzaInventoryAnnotationStore(standardDirectory());
    return *store;
}

// Replaces both the notes and the error, so leaving out loadError clears an earlier one. The
// signal is sent on every call, even when nothing differs, and after both members are set, so
// listeners see the new state.
void ViduzaInventoryAnnotationStore::setAnnotations(Collection annotations, std::optional<QString> loadError)
{
    m_annotations = std::move(annotations);
    m_loadError = std::move(loadError);
    emit annotationsChanged();
}

// An identifier match is not enough: if the worktree now has another location or repository, the
// note is withheld. It stays in the collection, and saveAnnotation reports a conflict for such a
// worktree.
std::optional<ViduzaInventoryAnnotation> ViduzaInventoryAnnotationStore::annotation(const VelmoraWorktree& worktree) const
{
    const auto it = m_annotations.constFind(worktree.id);
    if (it == m_annotations.cend() || it->worktreeLocation != worktree.location || !sameRepository(it->repositoryID, worktree.repositoryID))
        return std::nullopt;
    return *it;
}

// The location has to be a relative path of at most 240 bytes and the identifier at most 96 bytes.
// Every failure gives the same "Worktree identity" error.
ViduzaInventoryAnnotationStore::Result<void> ViduzaInventoryAnnotationStore::validateWorktreeIdentity(const VelmoraWorktree& worktree)
{
    const auto fail = unexpected(Error::invalidField(QStringLiteral("Worktree identity")));
    if (worktree.id.isEmpty() || utf8Length(worktree.id) > 96)
        return fail;
    if (worktree.location.isEmpty() || utf8Length(worktree.location) > 240 || worktree.location.startsWith(QLatin1Char('/')))
        return fail;
    // Whole path components are compared: "a/../b" is refused, while "a..b" is an ordinary name
    // and passes.
    if (worktree.location.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral("..")))
        return fail;
    return {};
}

// Applied to each entry read from the file. The map key must repeat the note's own identifier, and
// revisions start at 1, which leaves 0 free to mean "no note yet" in saveAnnotation. The time must
// be at least 1, so saves have to pass a positive one.
bool ViduzaInventoryAnnotationStore::isValidStoredEntry(const QString& key, const ViduzaInventoryAnnotation& a)
{
    if (key != a.worktreeID || a.worktreeID.isEmpty() || utf8Length(a.worktreeID) > 96 || a.revision < 1)
        return false;
    if (a.worktreeLocation.startsWith(QLatin1Char('/')) || utf8Length(a.worktreeLocation) > 240 || a.updatedAtEpochSeconds < 1)
        return false;
    // Only the outcome counts. The trimmed copy is dropped, so a stored text keeps any white space
    // around it.
    return ViduzaInventoryAnnotationDraft(a).validated().has_value();
}

// Used both for loading and inside saveAnnotation. It takes no lock itself and returns either the
// complete collection or an error, never a part of it.
ViduzaInventoryAnnotationStore::Result<std::pair<std::int64_t, ViduzaInventoryAnnotationStore::Collection>>
ViduzaInventoryAnnotationStore::readDocument() const
{
    if (!m_directory)
        return unexpected(Error{Error::Kind::unavailable, {}});
    auto bytes = readFile(*m_directory + QStringLiteral("/annotations.json"), maxFileBytes);
    if (!bytes) {
        // No file yet is the normal state before the first save and reads as schema 1 without
        // notes, which lets that save go ahead. Any other read failure counts as corrupt, so
        // saveAnnotation stops instead of replacing a file it could not read.
        if (bytes.error().code == ENOENT)
            return std::pair<std::int64_t, Collection>{1, {}};
        return unexpected(Error{Error::Kind::corruptStore, {}});
    }
    json::ParseOptions strict;
    auto parsed = json::parse(bytes.value(), strict);
    if (!parsed || !parsed.value().is_object())
        return unexpected(Error{Error::Kind::corruptStore, {}});
    std::int64_t schema = 0;
    Collection annotations;
    // The decoders report missing or mistyped values by throwing; the exception is turned into an
    // error value here so that callers deal only with Result.
    try {
        const json::Decoder root(parsed.value());
        const json::KeyedDecoder o = root.object();
        schema = o.required<std::int64_t>("schemaVersion");
        annotations = o.required<QMap<QString, ViduzaInventoryAnnotation>>("annotations");
    } catch (const json::DecodingError&) {
        return unexpected(Error{Error::Kind::corruptStore, {}});
    }
    // Only schema 1 is understood. A file with another number is refused before its entries are
    // checked, and so is not rewritten either.
    if (schema != 1)
        return unexpected(Error{Error::Kind::corruptStore, {}});
    // One bad entry rejects the file. Skipping it instead would lose it at the next save, because
    // the whole collection is written back.
    for (auto it = annotations.cbegin(); it != annotations.cend(); ++it) {
        if (!isValidStoredEntry(it.key(), it.value()))
            return unexpected(Error{Error::Kind::corruptStore, {}});
    }
    return std::pair<std::int64_t, Collection>{schema, std::move(annotations)};
}

// Replaces the entire file with the collection given and takes no lock, so the caller must hold
// the lock and pass a freshly read collection, as saveAnnotation does.
ViduzaInventoryAnnotationStore::Result<void> ViduzaInventoryAnnotationStore::writeDocument(std::int64_t schemaVersion,
                                                                                          const Collection& annotations) const
{
    if (!m_directory)
        return unexpected(Error{Error::Kind::unavailable, {}});
    boost::json::object document;
    document["schemaVersion"] = schemaVersion;
    document["annotations"] = json::encodeValue(annotations);
    json::WriteOptions options;
    options.pretty = true;
    options.sortedKeys = true;
    options.finalNewline = true;
    auto bytes = json::write(document, options);
    if (!bytes)
        return unexpected(Error{Error::Kind::platform, bytes.error().message});
    // Checked before the file is touched, so an oversized collection leaves the stored notes as
    // they were. The bound is the one readDocument passes to readFile; exactly 2,000,000 bytes is
    // still accepted.
    if (bytes.value().size() > maxFileBytes)
        return unexpected(Error::invalidField(QStringLiteral("Notes collection")));
    if (!writeFileAtomically(*m_directory + QStringLiteral("/annotations.json"), bytes.value()))
        return unexpected(Error{Error::Kind::unavailable, {}});
    return {};
}

// Expects a draft that came out of validated and a worktree that passed validateWorktreeIdentity,
// because neither is checked here. On any error no note is returned and m_annotations is
// unaffected.
ViduzaInventoryAnnotationStore::Result<std::pair<ViduzaInventoryAnnotation, ViduzaInventoryAnnotationStore::Collection>>
ViduzaInventoryAnnotationStore::saveAnnotation(const VelmoraWorktree& worktree, std::int64_t expectedRevision,
                                               const ViduzaInventoryAnnotationDraft& draft, std::int64_t updatedAtEpochSeconds) const
{
    if (!m_directory)
        return unexpected(Error{Error::Kind::unavailable, {}});
    // The folder must exist before the lock file can be created in it.
    if (auto made = createDirectories(*m_directory, 0700); !made)
        return unexpected(Error{Error::Kind::platform, made.error().message});
    // Sets owner-only access even when the folder was already there with a wider mode.
    if (::chmod(QFile::encodeName(*m_directory).constData(), 0700) != 0)
        return unexpected(Error{Error::Kind::platform, QString::fromLocal8Bit(std::strerror(errno))});
    const QString lockPath = *m_directory + QStringLiteral("/annotations.lock");
    // Held in a named variable so that it lives until the function returns, spanning the read, the
    // revision check and the write. Taken any later, two savers could read the same revision and
    // the second would overwrite the first.
    const Expected<FileLock> lock = FileLock::acquire(lockPath);
    if (!lock)
        return unexpected(Error{Error::Kind::unavailable, {}});

    // The file is read again instead of using m_annotations, which may be older than what another
    // process or store has written since.
    auto read = readDocument();
    if (!read)
        return unexpected(read.error());
    auto [schema, collection] = std::move(read.value());
    const auto existing = collection.constFind(worktree.id);
    if (existing != collection.cend()) {
        // The editor's revision must be the stored one: of two editors that opened revision 3, the
        // first saves 4 and the second, still expecting 3, gets a conflict. The maximum is refused
        // because adding 1 below would overflow. Expecting 0 always fails here, as stored
        // revisions are at least 1.
        if (existing->revision != expectedRevision || expectedRevision == std::numeric_limits<std::int64_t>::max()
            || existing->worktreeLocation != worktree.location || !sameRepository(existing->repositoryID, worktree.repositoryID))
            return unexpected(Error{Error::Kind::conflictingRevision, {}});
    } else if (expectedRevision != 0) {
        // Without a stored note only 0 is accepted. A higher number means the editor started from
        // a note that is no longer in the file, and saving would bring it back.
        return unexpected(Error{Error::Kind::conflictingRevision, {}});
    }
    ViduzaInventoryAnnotation note;
    note.worktreeID = worktree.id;
    note.worktreeLocation = worktree.location;
    note.repositoryID = worktree.repositoryID;
    // A first note goes from 0 to 1, an edit of revision 3 becomes 4.
    note.revision = expectedRevision + 1;
    note.purpose = draft.purpose;
    note.projectRelevance = draft.projectRelevance;
    note.workstream = draft.workstream;
    note.priority = draft.priority;
    note.disposition = draft.disposition;
    note.humanNotes = draft.humanNotes;
    note.agentNotes = draft.agentNotes;
    note.preservationEvidence = draft.preservationEvidence;
    note.integrationEvidence = draft.integrationEvidence;
    note.activeTaskEvidence = draft.activeTaskEvidence;
    note.nextAction = draft.nextAction;
    note.source = draft.source;
    note.evidenceAsOfEpochSeconds = draft.evidenceAsOfEpochSeconds;
    note.updatedAtEpochSeconds = updatedAtEpochSeconds;
    // Replaces any note under the same identifier and leaves the others as just read, so notes
    // saved elsewhere for other worktrees are kept.
    collection.insert(worktree.id, note);
    if (auto written = writeDocument(schema, collection); !written)
        return unexpected(written.error());
    return std::pair<ViduzaInventoryAnnotation, Collection>{note, collection};
}

} // namespace velmora

#include "moc_viduza_inventory_annotation_store.cpp"
