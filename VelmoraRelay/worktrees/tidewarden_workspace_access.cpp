/*
 * Keeps a list of user-chosen folders, each with the bookmark that reopens it, and tracks
 * separately which of them have access started at the moment. Calls go through one State:
 * restore() fills it from the defaults, while chooseDirectories() and removeDirectory() change it,
 * save it and hand back the list built by directories(). restore() has to run before any change,
 * because a save writes the list in memory over the stored one and would drop the folders not yet
 * read. Bookmarks and access go through the injected Dependencies, and a start is balanced by a
 * stop when a folder is replaced, removed or rolled back.
 */
#include "VelmoraRelay/worktrees/tidewarden_workspace_access.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/uuid_text.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <boost/json/value.hpp>

namespace velmora {

namespace {

const QString scanRootsKey = QString::fromLatin1(TidewardenWorkspaceAccess::scanRootsKey);
const QString legacyBookmarkKey = QString::fromLatin1(TidewardenWorkspaceAccess::legacyBookmarkKey);

bool isExistingDirectory(const QString& path)
{
    // QFileInfo follows links, so a link to a folder passes, while a missing path or a plain file
    // does not.
    return QFileInfo(path).isDir();
}

// The path with its links resolved, for telling whether two folders are one.
QString resolvedPath(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist. Falling back to the
    // standardized text keeps two different missing folders from comparing equal as empty strings.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? standardizedPath(path) : canonical;
}

} // namespace

TidewardenWorkspaceAccess::Entry TidewardenWorkspaceAccess::Entry::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    Entry entry;
    entry.id = object.required<QString>("id");
    entry.path = object.required<QString>("path");
    // The field's own decoder is kept so that the error below can name the place of the bad value.
    const json::Decoder bookmark = object.at("bookmark");
    const std::optional<QByteArray> bytes = base64DecodeStrict(bookmark.string());
    if (!bytes)
        throw json::DecodingError(json::DecodingError::Kind::dataCorrupted, bookmark.codingPath(), QStringLiteral("not Base64"));
    entry.bookmark = *bytes;
    return entry;
}

// Writes the same three keys that fromJson() requires. The bookmark is raw bytes, which JSON
// cannot hold, hence the Base64.
boost::json::value TidewardenWorkspaceAccess::Entry::toJson(const json::CodingUserInfo& userInfo) const
{
    return json::ObjectEncoder(userInfo).put("id", id).put("path", path).put("bookmark", QString::fromLatin1(base64Encode(bookmark))).take();
}

QString TidewardenWorkspaceAccess::description(AccessError error)
{
    switch (error) {
    case AccessError::cancelled:
        return localizedText(u"Worktree directory selection was cancelled.");
    case AccessError::bookmarkCreationFailed:
        return localizedText(u"Couldn’t remember access to the selected worktree directory.");
    case AccessError::accessDenied:
        return localizedText(u"macOS didn’t grant persistent access to the selected worktree directory.");
    case AccessError::invalidFolder:
        // Leaves the switch for the text at the end, which also gives a value outside the enum
        // something to return.
        break;
    }
    return localizedText(u"Choose a directory where you store Git worktrees.");
}

// Held by shared pointer so that a pending panel callback can watch it weakly. An entry may lack a
// record in accessed (listed, but not reachable), but an id in accessed should belong to an entry,
// or nothing would stop that access later.
struct TidewardenWorkspaceAccess::State {
    std::shared_ptr<DefaultsStore> defaults;
    Dependencies dependencies;
    QList<Entry> entries;
    // Entry id to the folder whose access is started.
    QHash<QString, QString> accessed;
    bool didRestore = false;

    QList<VelmoraWorktreeDirectory> directories() const
    {
        QList<VelmoraWorktreeDirectory> list;
        list.reserve(entries.size());
        for (const Entry& entry : entries)
            list.append({entry.id, entry.path, accessed.contains(entry.id)});
        return list;
    }

    void save()
    {
        // Encoding comes first, so a failure also leaves the legacy bookmark in place for a later
        // restore().
        const Expected<QByteArray> encoded = json::encodeJson(entries);
        if (!encoded)
            return;
        if (!defaults->set(scanRootsKey, *encoded))
            log(logCategory("velmora.worktrees"), LogLevel::Warning, {{QStringLiteral("event"), "scanFoldersNotStored"}});
        defaults->remove(legacyBookmarkKey);
    }

    // Stops the path recorded when access was started, not the entry's current path, so that the
    // stop matches its start. An id without started access is ignored.
    void stop(const QString& id)
    {
        const auto found = accessed.constFind(id);
        if (found == accessed.cend())
            return;
        // The path is read through the iterator, so this has to come before the erase.
        dependencies.stopAccessing(*found);
        accessed.erase(found);
    }
};

TidewardenWorkspaceAccess::TidewardenWorkspaceAccess(std::shared_ptr<DefaultsStore> defaults, Dependencies dependencies)
    : m_state(std::make_shared<State>())
{
    // Nothing is read or opened here; the list stays empty until restore().
    m_state->defaults = std::move(defaults);
    m_state->dependencies = std::move(dependencies);
}

TidewardenWorkspaceAccess::~TidewardenWorkspaceAccess() = default;

QList<VelmoraWorktreeDirectory> TidewardenWorkspaceAccess::restore()
{
    State& state = *m_state;
    if (state.didRestore)
        return state.directories();
    // Set before the work, so that a second call cannot start access to the same folders again.
    state.didRestore = true;

    // The optional tells an empty stored list from a missing or undecodable one. A user who
    // removed every folder has an empty list, which counts as stored, so the legacy bookmark is
    // not brought back.
    std::optional<QList<Entry>> stored;
    if (const std::optional<QByteArray> data = state.defaults->data(scanRootsKey)) {
        if (auto decoded = json::decodeJson<QList<Entry>>(*data))
            stored = std::move(*decoded);
    }
    if (stored) {
        state.entries = std::move(*stored);
    } else if (const std::optional<QByteArray> legacy = state.defaults->data(legacyBookmarkKey)) {
        // The old record was a bare bookmark, so the entry gets a new id and takes its path from
        // the resolved bookmark.
        if (const auto resolved = state.dependencies.resolveBookmark(*legacy))
            state.entries = {Entry{randomUuidText(), standardizedPath(resolved->first), *legacy}};
    }

    for (Entry& entry : state.entries) {
        const auto resolved = state.dependencies.resolveBookmark(entry.bookmark);
        if (!resolved)
            continue;
        // The path the bookmark resolves to wins over the stored one, and replaces it below once
        // access has started.
        const QString path = standardizedPath(resolved->first);
        if (!state.dependencies.startAccessing(path))
            continue;
        if (!isExistingDirectory(path)) {
            // The id is not in accessed yet, so stop() could not find this start later; it has to
            // be undone here.
            state.dependencies.stopAccessing(path);
            continue;
        }
        // A folder listed twice keeps one access per entry, as each entry is removed on its own.
        state.accessed.insert(entry.id, path);
        entry.path = path;
        // The second value marks a bookmark to be renewed. If that fails the old one is kept, as
        // it has just resolved.
        if (resolved->second) {
            if (const Expected<QByteArray> renewed = state.dependencies.createBookmark(path))
                entry.bookmark = *renewed;
        }
    }

    // With no entries and no stored key nothing is written. A legacy bookmark that did not resolve
    // this time thus survives for the next launch, since a save would remove it.
    if (!state.entries.isEmpty() || state.defaults->contains(scanRootsKey))
        state.save();
    return state.directories();
}

QList<VelmoraWorktreeDirectory> TidewardenWorkspaceAccess::directories() const
{
    return m_state->directories();
}

QList<TidewardenWorkspaceAccess::GrantedRoot> TidewardenWorkspaceAccess::grantedRoots() const
{
    QList<GrantedRoot> roots;
    // Walks the entries rather than the hash, because the hash has no stable order.
    for (const Entry& entry : m_state->entries) {
        const auto found = m_state->accessed.constFind(entry.id);
        if (found != m_state->accessed.cend())
            roots.append({*found, entry.bookmark});
    }
    return roots;
}

QStringList TidewardenWorkspaceAccess::grantedRootPaths() const
{
    QStringList paths;
    for (const GrantedRoot& root : grantedRoots())
        paths.append(root.path);
    return paths;
}

const QList<TidewardenWorkspaceAccess::Entry>& TidewardenWorkspaceAccess::entries() const
{
    // This is the live list, not a copy: later changes show through the reference.
    return m_state->entries;
}

void TidewardenWorkspaceAccess::save()
{
    m_state->save();
}

QList<VelmoraWorktreeDirectory> TidewardenWorkspaceAccess::removeDirectory(const QString& id)
{
    State& state = *m_state;
    // Without this the record in accessed would outlive its entry and the folder would stay open.
    // An unknown id changes nothing, but the list is still saved and returned.
    state.stop(id);
    state.entries.removeIf([&](const Entry& entry) { return entry.id == id; });
    state.save();
    return state.directories();
}

FolderPanelOptions TidewardenWorkspaceAccess::folderPanel(VelmoraWorktreeToolName toolName, const std::optional<QString>& folder) const
{
    FolderPanelOptions panel;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = false;
    const QString tool = displayName(toolName);
    if (!folder) {
        panel.title = localizedText(u"Add worktree scan directories");
        panel.prompt = localizedText(u"Add Directories");
        panel.allowsMultipleSelection = true;
        // clang-format off
        panel.message = localizedFormat(u"Choose directories that contain your Git repositories and worktrees. Linked worktrees also need access to their primary repository’s Git metadata. %@ scans read-only and never removes files or branches.", {tool});
        // clang-format on
        const QString home = m_state->dependencies.homeDirectory();
        // The panel opens in the Developer folder of the home directory when there is one,
        // otherwise in the home directory itself.
        const QString developer = QDir(home).filePath(QStringLiteral("Developer"));
        panel.directory = isExistingDirectory(developer) ? standardizedPath(developer) : standardizedPath(home);
    } else {
        const QString path = standardizedPath(*folder);
        // Takes the last path component: in "/Users/me/Work/repo" the last slash is at 14, so the
        // name starts at 15 and is "repo". Without a slash lastIndexOf() gives -1 and the whole
        // text is used.
        panel.title = localizedFormat(u"Add %@ to Worktree groups", {path.sliced(path.lastIndexOf(u'/') + 1)});
        panel.prompt = localizedText(u"Add Folder");
        panel.allowsMultipleSelection = false;
        panel.message = localizedFormat(
            u"This folder contains missing checkouts. Click Add Folder to grant read-only access; %@ never removes files or branches.",
            {tool});
        panel.directory = path;
    }
    return panel;
}

// The callback works in three passes: check the folders and make their bookmarks, start access to
// them, then change the entries. The first two can fail, the last is reached only when they
// succeed, so a refused choice leaves the list and the defaults as they were.
void TidewardenWorkspaceAccess::chooseDirectories(VelmoraWorktreeToolName toolName, const std::optional<QString>& folder, Completion completion)
{
    // A weak pointer, so that an open panel does not keep the state alive after its owner is gone.
    std::weak_ptr<State> weak = m_state;
    auto shared = std::make_shared<Completion>(std::move(completion));
    const auto finish = [shared](Expected<QList<VelmoraWorktreeDirectory>, AccessError> result) {
        // The completion is moved out before it is called, so it runs at most once, even if both
        // the callback and the check after presentAll() get here.
        if (Completion done = std::exchange(*shared, {}))
            done(std::move(result));
    };
    const bool shown = FolderPanelSlot::shared().presentAll(folderPanel(toolName, folder), [weak, finish](const QStringList& chosen) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if (chosen.isEmpty()) {
            finish(unexpected(AccessError::cancelled));
            return;
        }
        struct Kept {
            QString path;
            QString resolved;
            QByteArray bookmark;
        };
        QList<Kept> kept;
        QSet<QString> seen;
        for (const QString& choice : chosen) {
            const QString path = standardizedPath(choice);
            // One unusable folder refuses the whole choice, including the folders before it.
            if (!path.startsWith(u'/') || !isExistingDirectory(path)) {
                finish(unexpected(AccessError::invalidFolder));
                return;
            }
            const QString resolved = resolvedPath(path);
            // Two choices that lead to one folder, such as the folder and a link to it, keep only
            // the first.
            if (seen.contains(resolved))
                continue;
            seen.insert(resolved);
            const Expected<QByteArray> bookmark = state->dependencies.createBookmark(path);
            if (!bookmark) {
                // No access has been started yet, so there is nothing to undo.
                finish(unexpected(AccessError::bookmarkCreationFailed));
                return;
            }
            kept.append({path, resolved, *bookmark});
        }
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (state->dependencies.startAccessing(kept[i].path))
                continue;
            // Undoes the starts made so far: if the third folder is refused, i is 2 and folders 0
            // and 1 are stopped.
            for (qsizetype j = 0; j < i; ++j)
                state->dependencies.stopAccessing(kept[j].path);
            finish(unexpected(AccessError::accessDenied));
            return;
        }
        for (const Kept& folder : kept) {
            // Compares resolved paths, so choosing a listed folder again, even through a link,
            // renews its entry and keeps its id and position.
            const auto existing = std::find_if(state->entries.begin(), state->entries.end(),
                                               [&](const Entry& entry) { return resolvedPath(entry.path) == folder.resolved; });
            if (existing != state->entries.end()) {
                // The new access is already started, so the earlier one is given up to leave one
                // per entry. This has to precede the insert, which would overwrite the old path
                // and leave stop() with the wrong one.
                state->stop(existing->id);
                existing->path = folder.path;
                existing->bookmark = folder.bookmark;
                state->accessed.insert(existing->id, folder.path);
            } else {
                const QString id = randomUuidText();
                state->entries.append({id, folder.path, folder.bookmark});
                state->accessed.insert(id, folder.path);
            }
        }
        state->save();
        finish(state->directories());
    });
    if (!shown)
        finish(unexpected(AccessError::cancelled));
}

} // namespace velmora
