/*
 * Holds the values behind the storage overview: the categories with their texts and known folders,
 * the base folders those are resolved against, and the readings a scan yields with their JSON
 * form. A known location is a name, a relative path and a base; ViduzaStorageLocationRoots turns
 * it into an absolute path. Categories index two parallel tables by their integer value, so the
 * order of the enumerators and of the table rows has to change together. The lookup lists are
 * function-local statics, built on first use and then handed out by reference. The scope
 * identifier and the build groups depend on the order of their input, which the callers decide.
 */
#include "VelmoraRelay/worktrees/viduza_storage_snapshot.h"

#include "VelmoraRelay/platform/app_paths.h"
#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/home_directory_paths.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <QCryptographicHash>

#include <algorithm>

namespace velmora {

namespace {

// Pairs each category with the text that rawValue returns and fromRawValue accepts. Changing a
// string means that text stored under the old spelling no longer maps to its category. The row
// order is also the order of allCases and, through it, of shownCases.
constexpr RawValueRow<ViduzaStorageCategory> kStorageCategoryRows[] = {
    {ViduzaStorageCategory::buildOutputs, "buildOutputs"},
    {ViduzaStorageCategory::packageCaches, "packageCaches"},
    {ViduzaStorageCategory::appCaches, "appCaches"},
    {ViduzaStorageCategory::githubRunners, "githubRunners"},
    {ViduzaStorageCategory::editors, "editors"},
    {ViduzaStorageCategory::simulators, "simulators"},
    {ViduzaStorageCategory::containers, "containers"},
    {ViduzaStorageCategory::agentData, "agentData"},
    {ViduzaStorageCategory::backups, "backups"},
    {ViduzaStorageCategory::systemManaged, "systemManaged"},
};

// Read in both directions by the kind overloads of rawValue and fromRawValue; a new kind needs a
// row here to have a text form. Each row names its enumerator, so the rows need not follow the
// order of the enum.
constexpr RawValueRow<ViduzaBuildOutputKind> kKindRows[] = {
    {ViduzaBuildOutputKind::derivedData, "derivedData"},
    {ViduzaBuildOutputKind::nativeBuild, "nativeBuild"},
    {ViduzaBuildOutputKind::webBuild, "webBuild"},
    {ViduzaBuildOutputKind::intermediates, "intermediates"},
    {ViduzaBuildOutputKind::staging, "staging"},
    {ViduzaBuildOutputKind::releaseEvidence, "releaseEvidence"},
};

// The text form of the protections a source reading can carry in its "protections" list. As with
// the kinds, the pairing is explicit and does not depend on row order.
constexpr RawValueRow<ViduzaBuildOutputProtection> kProtectionRows[] = {
    {ViduzaBuildOutputProtection::runningApplication, "runningApplication"},
    {ViduzaBuildOutputProtection::trackedFiles, "trackedFiles"},
    {ViduzaBuildOutputProtection::reviewContents, "reviewContents"},
    {ViduzaBuildOutputProtection::trackingUnknown, "trackingUnknown"},
};

// The display texts of one category, kept as UTF-8 literals so that the table below is constexpr;
// title, symbolName and guidance make a QString from them on each call.
struct CategoryTexts {
    const char* title;
    const char* symbol;
    const char* guidance;
};

// Found by position and not by key: row n belongs to the category whose integer value is n. A row
// inserted or moved without the same change to the enum would give categories another one's title
// and guidance, with no compile error.
constexpr CategoryTexts kTexts[] = {
    {"Build outputs", "hammer", "Generated output may rebuild, but inspect the owning project and active builds first."},
    {"Package caches", "shippingbox", "Dependencies can require a download to restore. Keep manifests and lockfiles."},
    {"App & browser caches", "externaldrive", "Caches often regenerate, but quit the owning app before reviewing individual folders."},
    {"GitHub runners", "server.rack", "Runner work, tools, logs, and configuration have different lifecycles. Check active jobs."},
    {"IDEs & editor data", "curlybraces", "Editor data can include settings, extensions, and unique local history."},
    {"Simulators", "iphone.gen3", "Simulator devices can contain app data. Manage individual devices and runtimes in Xcode."},
    {"Containers & VMs", "square.stack.3d.up", "VM and container storage can contain irreplaceable databases or volumes."},
    {"Agent data", "bubble.left.and.bubble.right", "Sessions and artifacts may be original work; do not treat them as disposable cache."},
    {"Backups & archives", "archivebox", "Archives and backups may be the only recovery copy."},
    {"System & service data", "gearshape.2",
     "macOS manages much of this storage. Viduza does not scan protected system folders or suggest deleting them directly."},
};

struct LocationRow {
    const char* name;
    const char* path;
    ViduzaStorageLocationBase base;
};

// Converts the literal rows to known locations and keeps their order.
QList<ViduzaStorageKnownLocation> locations(std::initializer_list<LocationRow> rows)
{
    QList<ViduzaStorageKnownLocation> out;
    // The binding follows the member order of LocationRow: name, path, base. The first two are
    // both const char*, so swapping them there would still compile and exchange label and path.
    for (const auto& [name, path, base] : rows)
        out.append({QString::fromUtf8(name), QString::fromUtf8(path), base});
    return out;
}

} // namespace

QString rawValue(ViduzaStorageCategory category) { return rawValueIn(kStorageCategoryRows, category); }
// The unused type_identity argument picks the overload: the three fromRawValue functions differ
// otherwise just in their return type, which C++ cannot overload on. The optional result lets a
// caller tell text without a row from a valid category.
std::optional<ViduzaStorageCategory> fromRawValue(std::type_identity<ViduzaStorageCategory>, QStringView text)
{
    return valueForRawIn(kStorageCategoryRows, text);
}
QString rawValue(ViduzaBuildOutputKind kind) { return rawValueIn(kKindRows, kind); }
std::optional<ViduzaBuildOutputKind> fromRawValue(std::type_identity<ViduzaBuildOutputKind>, QStringView text)
{
    return valueForRawIn(kKindRows, text);
}
QString rawValue(ViduzaBuildOutputProtection protection) { return rawValueIn(kProtectionRows, protection); }
std::optional<ViduzaBuildOutputProtection> fromRawValue(std::type_identity<ViduzaBuildOutputProtection>, QStringView text)
{
    return valueForRawIn(kProtectionRows, text);
}

namespace viduza_storage_category {

const QList<ViduzaStorageCategory>& allCases()
{
    // Built once on the first call, with initialization that is thread-safe by the language rules.
    // The returned reference stays valid afterwards, so callers can iterate over it without a
    // copy.
    static const QList<ViduzaStorageCategory> cases = allCasesIn(kStorageCategoryRows);
    return cases;
}

// The index is not range-checked here or in the two functions below, so the category must be a
// real enumerator. A number read from outside should not be cast to the enum; fromRawValue is the
// way in for external text.
QString title(ViduzaStorageCategory category) { return QString::fromUtf8(kTexts[int(category)].title); }
QString symbolName(ViduzaStorageCategory category) { return QString::fromUtf8(kTexts[int(category)].symbol); }
QString guidance(ViduzaStorageCategory category) { return QString::fromUtf8(kTexts[int(category)].guidance); }

// Where each tool keeps the data of a category on Linux. The locations are the ones the macOS
// build looks at (Library/Caches, Library/Application Support, Library/Developer), moved to
// where the same tool keeps the same data here; "~" is the home folder, $XDG_CACHE_HOME
// defaults to ~/.cache, $XDG_CONFIG_HOME to ~/.config and $XDG_DATA_HOME to ~/.local/share.
//
// | category      | label                  | macOS                                      | Linux                                  |
// |---------------|------------------------|--------------------------------------------|----------------------------------------|
// | buildOutputs  | Xcode DerivedData      | ~/Library/Developer/Xcode/DerivedData      | none (no Xcode)                        |
// |               | Xcode device support   | ~/Library/Developer/Xcode/iOS DeviceSupport| none (no Xcode)                        |
// |               | ccache                 | (Homebrew ccache: ~/Library/Caches/ccache) | $XDG_CACHE_HOME/ccache, ~/.ccache      |
// |               | Go build cache         | ~/Library/Caches/go-build                  | $XDG_CACHE_HOME/go-build               |
// | packageCaches | Swift package cache    | ~/Library/Caches/org.swift.swiftpm         | $XDG_CACHE_HOME/org.swift.swiftpm      |
// |               | Gradle cache           | ~/.gradle/caches                           | ~/.gradle/caches                       |
// |               | Maven repository       | ~/.m2/repository                           | ~/.m2/repository                       |
// |               | npm cache              | ~/.npm                                     | ~/.npm                                 |
// |               | Yarn cache             | ~/Library/Caches/Yarn                      | $XDG_CACHE_HOME/yarn                   |
// |               | Dart package cache     | ~/.pub-cache                               | ~/.pub-cache                           |
// |               | Homebrew downloads     | ~/Library/Caches/Homebrew                  | $XDG_CACHE_HOME/Homebrew               |
// |               | Python pip cache       | ~/Library/Caches/pip                       | $XDG_CACHE_HOME/pip                    |
// |               | uv cache               | ~/.cache/uv                                | $XDG_CACHE_HOME/uv                     |
// |               | Rust crate registry    | ~/.cargo/registry                          | ~/.cargo/registry                      |
// |               | Go module cache        | ~/go/pkg/mod                               | ~/go/pkg/mod                           |
// | appCaches     | Codex cache            | ~/Library/Caches/com.openai.codex          | none (the desktop app's cache)         |
// |               | Playwright browsers    | ~/Library/Caches/ms-playwright             | $XDG_CACHE_HOME/ms-playwright          |
// |               | Google browser cache   | ~/Library/Caches/Google                    | $XDG_CACHE_HOME/google-chrome          |
// |               | JetBrains cache        | ~/Library/Caches/JetBrains                 | $XDG_CACHE_HOME/JetBrains              |
// | githubRunners | Runner jobs and tools  | ~/actions-runner, ~/Development/actions-runner (the same here)                      |
// | editors       | VS Code data           | ~/Library/Application Support/Code         | $XDG_CONFIG_HOME/Code                  |
// |               | Cursor data            | ~/Library/Application Support/Cursor       | $XDG_CONFIG_HOME/Cursor                |
// |               | JetBrains data         | ~/Library/Application Support/JetBrains    | $XDG_CONFIG_HOME/JetBrains (settings), |
// |               |                        |                                            | $XDG_DATA_HOME/JetBrains (plugins)     |
// |               | VS Code extensions     | ~/.vscode/extensions                       | ~/.vscode/extensions                   |
// |               | Cursor extensions      | ~/.cursor/extensions                       | ~/.cursor/extensions                   |
// | simulators    | Simulator devices      | ~/Library/Developer/CoreSimulator/Devices  | none: the category is not shown        |
// |               | Simulator caches       | ~/Library/Developer/CoreSimulator/Caches   | none                                   |
// | containers    | Docker VM              | ~/Library/Containers/com.docker.docker/... | ~/.docker/desktop/vms (Docker Desktop) |
// |               | Colima machines        | ~/.colima                                  | ~/.colima                              |
// |               | OrbStack data          | ~/.orbstack/data                           | none (macOS only)                      |
// |               | Podman storage         | ~/.local/share/containers                  | $XDG_DATA_HOME/containers              |
// | agentData     | Codex sessions, ...    | ~/.codex/... (the same here)                                                        |
// | backups       | Xcode archives         | ~/Library/Developer/Xcode/Archives         | none (no Xcode)                        |
// |               | Device backups         | ~/Library/Application Support/MobileSync   | none (no device sync)                  |
// |               | Velmora backups        | ~/Library/Application Support/Velmora/...  | $XDG_DATA_HOME/velmora/Backups         |
// | systemManaged | none on either system                                                                                 |
const QList<ViduzaStorageKnownLocation>& knownLocations(ViduzaStorageCategory category)
{
    using Base = ViduzaStorageLocationBase;
    // Short names for the four bases, so that each row below shows at a glance which folder its
    // path hangs from.
    constexpr Base home = Base::home, cache = Base::cacheHome, config = Base::configHome, data = Base::dataHome;
    // Indexed by the integer value of the category, like kTexts. The two empty entries hold the
    // places of simulators and systemManaged; dropping the first would shift containers, agentData
    // and backups onto their neighbours' lists. Names are labels and not keys: "ccache" and
    // "JetBrains data" each occur twice with different bases or paths, so entries must be told
    // apart by their resolved path.
    static const QList<ViduzaStorageKnownLocation> table[] = {
        locations({{"ccache", "ccache", cache}, {"ccache", ".ccache", home}, {"Go build cache", "go-build", cache}}),
        locations({{"Swift package cache", "org.swift.swiftpm", cache},
                   {"Gradle cache", ".gradle/caches", home},
                   {"Maven repository", ".m2/repository", home},
                   {"npm cache", ".npm", home},
                   {"Yarn cache", "yarn", cache},
                   {"Dart package cache", ".pub-cache", home},
                   {"Homebrew downloads", "Homebrew", cache},
                   {"Python pip cache", "pip", cache},
                   {"uv cache", "uv", cache},
                   {"Rust crate registry", ".cargo/registry", home},
                   {"Go module cache", "go/pkg/mod", home}}),
        locations({{"Playwright browsers", "ms-playwright", cache},
                   {"Google browser cache", "google-chrome", cache},
                   {"JetBrains cache", "JetBrains", cache}}),
        locations({{"Runner jobs", "actions-runner/_work", home},
                   {"Runner tools", "actions-runner/_tool", home},
                   {"Development runner jobs", "Development/actions-runner/_work", home},
                   {"Development runner tools", "Development/actions-runner/_tool", home}}),
        locations({{"VS Code data", "Code", config},
                   {"Cursor data", "Cursor", config},
                   {"JetBrains data", "JetBrains", config},
                   {"JetBrains data", "JetBrains", data},
                   {"VS Code extensions", ".vscode/extensions", home},
                   {"Cursor extensions", ".cursor/extensions", home}}),
        {},
        locations({{"Docker VM", ".docker/desktop/vms", home},
                   {"Colima machines", ".colima", home},
                   {"Podman storage", "containers", data}}),
        locations({{"Codex sessions", ".codex/sessions", home},
                   {"Archived sessions", ".codex/archived_sessions", home},
                   {"Codex attachments", ".codex/attachments", home},
                   {"Codex visualizations", ".codex/visualizations", home},
                   {"Codex plugins", ".codex/plugins", home}}),
        locations({{"Velmora backups", "velmora/Backups", data}}),
        {},
    };
    // Hands out a reference into the static table; a category without known locations yields an
    // empty list, which callers can loop over without a special case.
    return table[int(category)];
}

const QList<ViduzaStorageCategory>& shownCases()
{
    // The lambda runs once, on the first call, and filters allCases, so the shown categories keep
    // the order of kStorageCategoryRows.
    static const QList<ViduzaStorageCategory> cases = [] {
        QList<ViduzaStorageCategory> shown;
        for (const ViduzaStorageCategory category : allCases()) {
            if (isShown(category))
                shown.append(category);
        }
        return shown;
    }();
    return cases;
}

// The one place that decides visibility. A hidden category keeps its raw value, texts and table
// slot, so a stored reading with "simulators" still maps to its category.
bool isShown(ViduzaStorageCategory category) { return category != ViduzaStorageCategory::simulators; }

} // namespace viduza_storage_category

// Reads the base folders from the process environment and standardizes each one, so that the paths
// pathOf builds from them are comparable as strings. `home` is a parameter because the scanned
// home also supplies the fallbacks.
ViduzaStorageLocationRoots ViduzaStorageLocationRoots::fromEnvironment(const QString& home)
{
    const auto base = [&](const char* variable, const char* fallback) {
        // An empty value selects the fallback below `home`. With home "/home/u" and no cache base
        // from the environment, the result is "/home/u/.cache"; with "/var/c" set, it is "/var/c"
        // and `home` plays no part.
        const QString value = AppPaths::xdgBaseFromEnvironment(variable);
        return standardizedPath(value.isEmpty() ? home + QLatin1Char('/') + QLatin1String(fallback) : value);
    };
    // Filled by position in the order home, cache, config, data. All four are strings, so an
    // exchange of two would compile and send the lookups of one base into another's folder.
    return {standardizedPath(home), base("XDG_CACHE_HOME", ".cache"), base("XDG_CONFIG_HOME", ".config"),
            base("XDG_DATA_HOME", ".local/share")};
}

// Joins the chosen base and the relative path. For the "uv" row with the cache base at
// "/home/u/.cache" this gives "/home/u/.cache/uv". It is plain string work and does not look at
// the disk, so the folder may not exist.
QString ViduzaStorageLocationRoots::pathOf(const ViduzaStorageKnownLocation& location) const
{
    // Starts at home, which is why the home case just breaks. The pointer avoids copying a string
    // to choose between the members.
    const QString* base = &home;
    switch (location.base) {
    case ViduzaStorageLocationBase::home: break;
    case ViduzaStorageLocationBase::cacheHome: base = &cacheHome; break;
    case ViduzaStorageLocationBase::configHome: base = &configHome; break;
    case ViduzaStorageLocationBase::dataHome: base = &dataHome; break;
    }
    // Standardized once more after joining, since the relative part has not been through it yet.
    return standardizedPath(*base + QLatin1Char('/') + location.relativePath);
}

// Puts the checkouts in a repeatable order, which matters because the scope identifier hashes them
// in list order. QString comparison goes by code units, so the order does not change with the
// user's locale.
void ViduzaStorageCheckout::sortByRootPath(QList<ViduzaStorageCheckout>& checkouts)
{
    // Stable, so checkouts with the same root keep their relative order; where a later pair
    // replaces an earlier one with the same path, sorting does not change which one wins.
    std::stable_sort(checkouts.begin(), checkouts.end(),
                     [](const ViduzaStorageCheckout& a, const ViduzaStorageCheckout& b) { return a.root < b.root; });
}

// Mirrors toJson key by key; a renamed key has to change in both. The first five fields are
// demanded, the rest may be missing.
ViduzaStorageSourceReading ViduzaStorageSourceReading::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ViduzaStorageSourceReading r;
    r.name = o.required<QString>("name");
    r.relativePath = o.required<QString>("relativePath");
    r.bytes = o.required<std::int64_t>("bytes");
    r.isPartial = o.required<bool>("isPartial");
    r.hasError = o.required<bool>("hasError");
    // These describe a source that belongs to a checkout and stay unset otherwise. For the
    // protections, unset and an empty list are different states: the first says nothing about
    // protection, the second states that none was listed.
    r.checkoutPath = o.optional<QString>("checkoutPath");
    r.repository = o.optional<QString>("repository");
    r.checkoutRelativePath = o.optional<QString>("checkoutRelativePath");
    r.outputKind = o.optional<ViduzaBuildOutputKind>("outputKind");
    r.protections = o.optional<QList<ViduzaBuildOutputProtection>>("protections");
    return r;
}

boost::json::value ViduzaStorageSourceReading::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("name", name).put("relativePath", relativePath).put("bytes", bytes).put("isPartial", isPartial).put("hasError", hasError);
    // Optional fields go through putIfPresent, so an unset value does not turn into an invented
    // default that the reader would take for a real one.
    e.putIfPresent("checkoutPath", checkoutPath).putIfPresent("repository", repository);
    e.putIfPresent("checkoutRelativePath", checkoutRelativePath).putIfPresent("outputKind", outputKind);
    e.putIfPresent("protections", protections);
    return e.take();
}

ViduzaStorageReading ViduzaStorageReading::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ViduzaStorageReading r;
    r.category = o.required<ViduzaStorageCategory>("category");
    r.bytes = o.required<std::int64_t>("bytes");
    r.isPartial = o.required<bool>("isPartial");
    // Each element is decoded by ViduzaStorageSourceReading::fromJson. The total in "bytes" is
    // taken as stored and is not recomputed from the sources.
    r.sources = o.required<QList<ViduzaStorageSourceReading>>("sources");
    return r;
}

boost::json::value ViduzaStorageReading::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("category", category).put("bytes", bytes).put("isPartial", isPartial).put("sources", sources);
    return e.take();
}

// Converts Unix milliseconds to the seconds since the reference date that scannedAt holds.
// Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 before the offset is subtracted,
// where integer division would give 1.
double ViduzaStorageSnapshot::scannedAtFromEpochMilliseconds(std::int64_t epochMilliseconds)
{
    return double(epochMilliseconds) / 1000.0 - referenceDateOffset;
}

// A linear search that returns a copy of the first match. No value means that the snapshot has no
// reading for the category, which differs from a reading of zero bytes.
std::optional<ViduzaStorageReading> ViduzaStorageSnapshot::reading(ViduzaStorageCategory category) const
{
    for (const auto& r : readings) {
        if (r.category == category)
            return r;
    }
    return std::nullopt;
}

ViduzaStorageSnapshot ViduzaStorageSnapshot::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    ViduzaStorageSnapshot s;
    s.scannedAt = o.required<double>("scannedAt");
    // Optional because the used bytes of the volume may not have been available at scan time; the
    // readings are usable without it.
    s.diskUsedBytes = o.optional<std::int64_t>("diskUsedBytes");
    s.readings = o.required<QList<ViduzaStorageReading>>("readings");
    // The scan leaves the scope ID and the count absent, so a snapshot without them is valid and
    // has to decode.
    s.checkoutScopeID = o.optional<QString>("checkoutScopeID");
    s.checkoutCount = o.optional<std::int64_t>("checkoutCount");
    return s;
}

boost::json::value ViduzaStorageSnapshot::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder e(userInfo);
    e.put("scannedAt", scannedAt).putIfPresent("diskUsedBytes", diskUsedBytes).put("readings", readings);
    e.putIfPresent("checkoutScopeID", checkoutScopeID).putIfPresent("checkoutCount", checkoutCount);
    return e.take();
}

// Condenses the scope into a string that can be compared to tell whether a snapshot was made for
// the same application, checkouts and partial state. The order of the checkouts counts, so equal
// sets need the same sorting to get equal identifiers. Changing the fed bytes or their order makes
// identifiers stored earlier stop matching.
QString ViduzaStorageCheckoutScope::identifier() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Ends each text field, so that neighbouring fields cannot run together: root "/a" with
    // repository "bc" and root "/ab" with repository "c" would otherwise feed the same bytes. The
    // explicit length 1 below is needed because a NUL read as a C string has length zero.
    const char nul = '\0';
    hash.addData(standardizedPath(runningApplication).toUtf8());
    hash.addData(QByteArrayView(&nul, 1));
    for (const auto& checkout : checkouts) {
        // The root is hashed as it stands, unlike the application path, so two spellings of one
        // folder give different identifiers.
        hash.addData(checkout.root.toUtf8());
        hash.addData(QByteArrayView(&nul, 1));
        hash.addData(checkout.repository.toUtf8());
        hash.addData(QByteArrayView(&nul, 1));
    }
    // Separates a partial checkout list from a complete one with the same entries. It is one byte
    // wide and comes last, so it needs no terminator.
    const char flag = isPartial ? 1 : 0;
    hash.addData(QByteArrayView(&flag, 1));
    return QString::fromLatin1(base64Encode(hash.result()));
}

// Makes one group per entry, in the order given. Entries are not merged, so a key that occurs
// twice yields two groups, and an entry without sources yields a group with nothing added to its
// bytes.
QList<ViduzaStorageBuildGroup> ViduzaStorageBuildGroup::groups(
    const std::vector<std::pair<Key, QList<ViduzaStorageSourceReading>>>& entries)
{
    QList<ViduzaStorageBuildGroup> out;
    for (const auto& [key, sources] : entries) {
        ViduzaStorageBuildGroup group;
        group.id = key;
        group.sources = sources;
        // Sorts the group's own copy and leaves the input untouched; sources with equal paths keep
        // their given order.
        std::stable_sort(group.sources.begin(), group.sources.end(),
                         [](const ViduzaStorageSourceReading& a, const ViduzaStorageSourceReading& b) {
                             return a.relativePath < b.relativePath;
                         });
        // The sum saturates, since overflow of a signed 64-bit addition is undefined behaviour. If
        // a source is partial, its bytes are a lower bound, and so is the group's total.
        for (const auto& s : group.sources)
            group.bytes = saturatingAdd(group.bytes, s.bytes);
        out.append(std::move(group));
    }
    return out;
}

} // namespace velmora
