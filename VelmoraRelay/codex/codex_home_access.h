#pragma once

#include "VelmoraRelay/model/provider_access_location.h"
#include "VelmoraRelay/platform/expected.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmora {

class DefaultsStore;
struct FolderPanelOptions;

// Which folder is the Codex home.
struct CodexHomeResolution {
    enum class Kind {
        saved,              // the folder of the stored bookmark; access to it is open
        standard,           // the standard folder, readable without a bookmark
        standardMissing,    // no usable bookmark, and the standard folder is missing or no folder
        permissionRequired, // a bookmark is required but none is stored, or the standard folder is unreadable
    };
    Kind kind = Kind::standardMissing;
    // The folder, for `saved` and `standard`.
    QUrl url;

    static CodexHomeResolution saved(const QUrl& url) { return {Kind::saved, url}; }
    static CodexHomeResolution standard(const QUrl& url) { return {Kind::standard, url}; }
    static CodexHomeResolution standardMissing() { return {Kind::standardMissing, {}}; }
    static CodexHomeResolution permissionRequired() { return {Kind::permissionRequired, {}}; }

    bool operator==(const CodexHomeResolution&) const = default;
};

enum class CodexHomeDirectoryAccess { readable, missing, unreadable };

struct CodexHomeResolvedBookmark {
    QUrl url;
    // The bookmark should be made again.
    bool isStale = false;
};

enum class CodexHomeResolverError {
    accessDenied,           // opening or reading the folder failed
    bookmarkCreationFailed, // making a bookmark of it failed
};

// The six operations the resolver works with; standard() gives the application's.
struct CodexHomeResolverDependencies {
    std::function<QUrl()> standardCodexHome;
    std::function<Expected<CodexHomeResolvedBookmark>(const QByteArray&)> resolveBookmark;
    std::function<Expected<QByteArray>(const QUrl&)> createBookmark;
    std::function<bool(const QUrl&)> startAccessing;
    std::function<void(const QUrl&)> stopAccessing;
    std::function<CodexHomeDirectoryAccess(const QUrl&)> probeDirectory;

    static CodexHomeResolverDependencies standard();

    // The password database's home folder of the real user (the environment's home when there is
    // none) followed by ".codex".
    static QUrl standardCodexHomeURL();
    // Whether the folder is there and its two state files ("state_5.sqlite",
    // ".codex-global-state.json"), where present, are regular files that open for reading.
    static CodexHomeDirectoryAccess probe(const QUrl& folder);
};

// Decides which folder is the Codex home, holds access to at most one folder open, and saves,
// refreshes and forgets the bookmark under "codexHomeSecurityScopedBookmark". Main thread only.
class CodexHomeResolver {
public:
    static constexpr char kBookmarkKey[] = "codexHomeSecurityScopedBookmark";

    CodexHomeResolver(std::shared_ptr<DefaultsStore> defaults, CodexHomeResolverDependencies dependencies,
                      bool requiresExplicitAccess);

    CodexHomeResolution resolve();
    // Opens access to the folder, stores its bookmark and keeps access open.
    Expected<void, CodexHomeResolverError> saveAccess(const QUrl& folder);
    // Removes the bookmark and closes access.
    void forgetAccess();
    bool activateAccess(const QUrl& folder);

    const CodexHomeResolverDependencies& dependencies() const { return m_dependencies; }
    std::optional<QUrl> accessedURL() const { return m_accessedURL; }
    bool requiresExplicitAccess() const { return m_requiresExplicitAccess; }

private:
    std::shared_ptr<DefaultsStore> m_defaults;
    CodexHomeResolverDependencies m_dependencies;
    bool m_requiresExplicitAccess = false;
    std::optional<QUrl> m_accessedURL;
};

// Owns the resolver and shows the folder choosers: the Codex folder chooser and the general one
// the other providers use. All go through the one application-wide folder panel slot.
// Main thread only.
class CodexHomeAccess : public QObject {
    Q_OBJECT
public:
    enum class AccessError { cancelled, bookmarkCreationFailed, accessDenied };
    static QString errorDescription(AccessError error);

    // What a Codex folder choice can end with.
    using ChooseError = std::variant<AccessError, VelmoraProviderAccessLocation::LocationError>;
    static QString errorDescription(const ChooseError& error);

    explicit CodexHomeAccess(std::unique_ptr<CodexHomeResolver> resolver, QObject* parent = nullptr);
    ~CodexHomeAccess() override;

    // The application's: the provider defaults (QA-isolated when a QA run is loaded), the standard
    // operations, and explicit access required when a QA configuration that allows provider setup
    // is loaded.
    static std::unique_ptr<CodexHomeAccess> makeStandard();

    CodexHomeResolver& resolver() { return *m_resolver; }

    // Shows the Codex folder chooser. `allowsCustomLocation`: false from the provider menu's
    // allow-access item (only the standard folder is accepted), true from "Choose Custom Location…",
    // none from the settings.
    void chooseFolder(std::optional<bool> allowsCustomLocation, std::function<void(Expected<QUrl, ChooseError>)> completion);

    // Shows a panel configured by the caller; gives the chosen folder, or none when the user
    // cancelled, chose nothing, or another panel was already shown (which comes to the front).
    static void choose(const FolderPanelOptions& panel, std::function<void(std::optional<QUrl>)> completion);

    // The panel options of the Codex folder chooser.
    static FolderPanelOptions codexFolderPanel(std::optional<bool> allowsCustomLocation, const QUrl& standardFolder);

private:
    std::unique_ptr<CodexHomeResolver> m_resolver;
};

} // namespace velmora
