#pragma once

// The folders the user granted for worktree scans: kept as read-only bookmark records in the
// user's defaults, reopened at launch, added through the application's folder panel and removed
// on request. Every scan root the probe uses comes from grantedRoots(). Main thread only.

#include "VelmoraRelay/board/velmora_worktree_directory.h"
#include "VelmoraRelay/model/agent_home_folder_access.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/worktrees/velmora_worktree_tool_name.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class DefaultsStore;

class TidewardenWorkspaceAccess {
public:
    // The defaults keys: the entry list, and the single bookmark of earlier versions (read once
    // and removed by the next save).
    static constexpr const char* scanRootsKey = "tidewardenWorktreeScanRootsV1";
    static constexpr const char* legacyBookmarkKey = "tidewardenWorkspaceSecurityScopedBookmark";

    // One granted folder. Stored form: {"id": <UUID text>, "path": <standardized path>,
    // "bookmark": <standard Base64>}, every key required.
    struct Entry {
        QString id;
        QString path;
        QByteArray bookmark;

        static Entry fromJson(const json::Decoder& decoder);
        boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // A folder with access started: its path and the bookmark record that grants it (what the
    // scanner's launcher is handed).
    struct GrantedRoot {
        QString path;
        QByteArray bookmark;
        friend bool operator==(const GrantedRoot&, const GrantedRoot&) = default;
    };

    enum class AccessError { cancelled, bookmarkCreationFailed, accessDenied, invalidFolder };
    // The user-facing text in the chosen application language.
    static QString description(AccessError error);

    using Dependencies = AgentHomeFolderAccess::Dependencies;
    using Completion = std::function<void(Expected<QList<VelmoraWorktreeDirectory>, AccessError>)>;

    explicit TidewardenWorkspaceAccess(std::shared_ptr<DefaultsStore> defaults, Dependencies dependencies = Dependencies::standard());
    ~TidewardenWorkspaceAccess();
    TidewardenWorkspaceAccess(const TidewardenWorkspaceAccess&) = delete;
    TidewardenWorkspaceAccess& operator=(const TidewardenWorkspaceAccess&) = delete;

    // Once per process: reads the stored list (or turns the earlier single bookmark into its first
    // entry), resolves every bookmark, starts access to the folders that still exist, renews stale
    // bookmarks and saves. Entries whose folders cannot be reached stay listed without access.
    // Later calls only return the list.
    QList<VelmoraWorktreeDirectory> restore();
    // Every entry in the order added, with whether its access is started.
    QList<VelmoraWorktreeDirectory> directories() const;
    // The folders with access started, in entry order.
    QList<GrantedRoot> grantedRoots() const;
    QStringList grantedRootPaths() const;
    const QList<Entry>& entries() const;

    // Opens the folder panel and returns at once. Without `folder`: adds one or more folders; with
    // it: grants that one folder (one that holds missing checkouts). The completion runs later, on
    // the main thread, with the new list or the error; not at all when this object is gone by then.
    // When another folder panel is shown it comes to the front and the choice ends with `cancelled`.
    void chooseDirectories(VelmoraWorktreeToolName toolName, const std::optional<QString>& folder, Completion completion);
    // Stops the access of the entry, removes it and saves.
    QList<VelmoraWorktreeDirectory> removeDirectory(const QString& id);
    // Writes the entry list and removes the earlier key; writes nothing when encoding fails.
    void save();

    // The panel for adding folders (no folder) or for granting one folder.
    FolderPanelOptions folderPanel(VelmoraWorktreeToolName toolName, const std::optional<QString>& folder) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace velmora
