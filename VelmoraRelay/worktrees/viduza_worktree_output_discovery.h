#pragma once

// Finds the build-output folders inside one worktree checkout: asks git which files the checkout
// tracks (a bounded folder walk when git gives no usable answer), derives the project folders
// from well-known marker files, looks for the output folder names each kind of project produces
// and marks each find with the reasons it needs care. Reads only metadata, one small
// "tsconfig.json" per web project and git's listing; changes nothing.

#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <boost/json/fwd.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <set>

#include <sys/types.h>

namespace velmora {

class Cancellation;

struct ViduzaWorktreeOutputDiscovery {
    struct Output {
        QString path;
        ViduzaBuildOutputKind kind = ViduzaBuildOutputKind::nativeBuild;
        QList<ViduzaBuildOutputProtection> protections;
        friend bool operator==(const Output&, const Output&) = default;
    };

    struct Result {
        // Sorted by path.
        QList<Output> outputs;
        bool isIncomplete = false;
    };

    enum class Family { web, flutter, native, cargo, java };
    using Families = std::map<QString, std::set<Family>>;

    struct Listing {
        Families families;
        QSet<QString> trackedPaths;
        bool usable = true;
    };

    struct Options {
        // Empty: no git, the walk is used.
        QString gitExecutable = QStringLiteral("/usr/bin/git");
        std::chrono::milliseconds gitTimeLimit{5000};
        const Cancellation* cancellation = nullptr;
    };

    static Result outputs(const QString& root, const std::optional<QString>& runningApplication,
                          const QString& rootBookmarks, const Options& options);

    // git ls-files of the checkout, or nothing.
    static std::optional<QByteArray> trackedFileListing(const QString& root, const QString& rootBookmarks,
                                                        const Options& options);
    static Listing parseListing(const std::optional<QByteArray>& bytes, bool caseSensitive);
    static void recordMarker(const QString& path, Families& into);
    static void walkForMarkers(const QString& root, dev_t device, Families& into, const Cancellation* cancellation);
    // A regular file of at most 262,144 bytes, read without following a link, parsed with
    // comments and trailing commas allowed; an object or nothing.
    static std::optional<boost::json::value> readJSONObject(const QString& name, const QString& folder);
    // A relative output path cleaned of "." pieces, or nothing for one that leaves the folder,
    // names ".git" or points into dependency folders.
    static std::optional<QString> normalizedOutputPath(const QString& path);

    static constexpr qint64 listingByteLimit = 16'777'216;
    static constexpr qint64 jsonFileByteLimit = 262'144;
};

} // namespace velmora
