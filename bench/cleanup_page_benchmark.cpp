// The clean-up page with 100, 1,000 and 10,000 worktrees, built and drawn once offscreen the way
// the Tidewarden tab shows it: the repository sidebar beside the page, the Inspect stage open in
// the list layout. The baseline is a plain Qt Quick ListView over a list model with as many rows of
// comparable text, in the same window size. The memory figures are the resident memory the build
// adds (its peak, and what stays while the page is shown), on both sides. The inventory the page
// reads is made inside the measured stretch on both sides (the baseline holds the same one, as a
// program showing those rows would hold its data), and its own share is reported apart.
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_page_model.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository.h"
#include "VelmoraRelay/cleanup_views/velmora_tidewarden_repository_sidebar_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/worktrees/velmora_viduza_state_snapshot.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace velmora::bench {
namespace cleanup_page_benchmark {

constexpr int kWidth = 1480;
constexpr int kHeight = 900;

// Resident memory now, in bytes (the second field of /proc/self/statm, in pages).
std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// `count` worktrees in `count / 10` repositories, spread over the four stages: half of them are
// undecided (the open stage), the others dirty, not integrated or integrated and idle.
VelmoraWorktreeInventory inventory(int count)
{
    QList<VelmoraWorktree> worktrees;
    worktrees.reserve(count);
    for (int i = 0; i < count; ++i) {
        VelmoraWorktree w;
        w.id = QStringLiteral("wt-%1").arg(i);
        w.name = QStringLiteral("feature-%1").arg(i);
        w.repository = QStringLiteral("relay-%1").arg(i % std::max(1, count / 10));
        w.branch = QStringLiteral("agent/task-%1").arg(i);
        w.location = QStringLiteral("projects/relay-feature-%1").arg(i);
        w.sizeBytes = 180'000'000LL + 4096LL * i;
        switch (i % 8) {
        case 1:
        case 5:
            w.isDirty = true;
            break;
        case 3:
        case 7: {
            VelmoraWorktreeDetails d;
            d.scannerTier = QStringLiteral("worktree-only");
            d.head = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
            d.defaultBranchHead = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");
            d.defaultBranchRef = QStringLiteral("origin/main");
            d.defaultBranchStatus = VelmoraDefaultBranchStatus::checked;
            d.defaultBranchCheckedAt = QStringLiteral("2026-12-17T10:00:00Z");
            d.defaultBranchContainment =
                i % 8 == 3 ? VelmoraDefaultBranchContainment::notContained : VelmoraDefaultBranchContainment::contained;
            d.activityStatus = VelmoraWorktreeActivityStatus::inactive;
            w.details = d;
            break;
        }
        default:
            break;
        }
        worktrees << w;
    }
    VelmoraWorktreeInventory fields;
    fields.state = VelmoraWorktreeInventory::State::ready;
    fields.worktrees = worktrees;
    fields.totalWorktreeCount = count;
    fields.rootsCount = 1;
    return VelmoraWorktreeInventory::make(fields);
}

struct Fixture {
    ManualClock clock{1'800'000'000'000};
    ManualScheduler scheduler{clock};
    VelmoraWorktreeInventory worktrees;
    QQmlEngine engine;
    QQmlComponent component{&engine};

    explicit Fixture(int count) : Fixture(inventory(count)) {}
    explicit Fixture(VelmoraWorktreeInventory made) : worktrees(std::move(made))
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        velmora_symbol_image::install(engine);
        component.setData(R"(
import QtQuick
import Velmora.Cleanup
Item {
    id: scene
    required property VelmoraTidewardenPageModel page
    required property VelmoraTidewardenRepositorySidebarModel sidebar
    width: 1480
    height: 900
    TidewardenRepositorySidebar {
        id: side
        width: 280
        height: scene.height
        sidebar: scene.sidebar
    }
    TidewardenPage {
        x: side.width
        width: scene.width - side.width
        height: scene.height
        page: scene.page
    }
}
)",
                          QUrl(QStringLiteral("file:///cleanup_bench.qml")));
    }

    // The page's and the sidebar's models as the clean-up destination makes and feeds them.
    struct Models {
        std::unique_ptr<VelmoraTidewardenPageModel> page;
        std::unique_ptr<VelmoraTidewardenRepositorySidebarModel> sidebar;
    };
    Models models()
    {
        VelmoraTidewardenPageModel::Environment environment;
        environment.clock = &clock;
        environment.scheduler = &scheduler;
        environment.diskUsage = [] { return std::optional<VelmoraTidewardenDiskUsage>(); };
        environment.publishSnapshot = [](const VelmoraViduzaStateSnapshot&) { return Expected<void>(); };
        Models made;
        made.page = std::make_unique<VelmoraTidewardenPageModel>(std::move(environment));
        VelmoraTidewardenPageModel::Inputs page;
        page.inventory = worktrees;
        page.toolName = VelmoraWorktreeToolName::viduza;
        page.bucketLayout = VelmoraTidewardenBucketLayout::list;
        made.page->setInputs(std::move(page));
        made.page->toggleStage(static_cast<int>(VelmoraTidewardenStage::decide));
        made.sidebar = std::make_unique<VelmoraTidewardenRepositorySidebarModel>();
        VelmoraTidewardenRepositorySidebarModel::Inputs sidebar;
        sidebar.inventory = worktrees;
        sidebar.toolName = VelmoraWorktreeToolName::viduza;
        sidebar.home = QStringLiteral("/home/dev");
        sidebar.hasStorageOverview = true;
        sidebar.repositories = made.page->repositories();
        made.sidebar->setInputs(std::move(sidebar));
        return made;
    }
};

// The baseline's rows: a title, a status line and a size, as the page's worktree rows show.
class PlainRows : public QAbstractListModel {
public:
    explicit PlainRows(int count) : m_count(count) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        switch (role) {
        case Qt::UserRole + 1:
            return QStringLiteral("relay-feature-%1").arg(index.row());
        case Qt::UserRole + 2:
            return QStringLiteral("The scanner has not established a reviewable cleanup candidate.");
        case Qt::UserRole + 3:
            return QStringLiteral("%1 MB").arg(180 + index.row() % 100);
        default:
            return {};
        }
    }
    QHash<int, QByteArray> roleNames() const override
    {
        return {{Qt::UserRole + 1, "title"}, {Qt::UserRole + 2, "status"}, {Qt::UserRole + 3, "size"}};
    }

private:
    int m_count;
};

struct Baseline {
    // Held, not read: the memory figures give the baseline the page's data.
    VelmoraWorktreeInventory worktrees;
    QQmlEngine engine;
    QQmlComponent component{&engine};
    PlainRows rows;

    explicit Baseline(int count, VelmoraWorktreeInventory held = {}) : worktrees(std::move(held)), rows(count)
    {
        component.setData(R"(
import QtQuick
ListView {
    id: list
    required property var rows
    width: 1480
    height: 900
    model: rows
    delegate: Item {
        id: row
        required property string title
        required property string status
        required property string size
        width: list.width
        height: 54
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 10
            color: "#0bffffff"
        }
        Column {
            x: 43
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 200
            Text { width: parent.width; text: row.title; elide: Text.ElideRight; font.pixelSize: 14; color: "white" }
            Text { width: parent.width; text: row.status; elide: Text.ElideRight; font.pixelSize: 12; color: "#9effffff" }
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: row.size
            font.pixelSize: 12
            color: "#9effffff"
        }
    }
}
)",
                          QUrl(QStringLiteral("file:///cleanup_bench_baseline.qml")));
    }
};

// Builds the scene in a fresh window and draws its first frame; `shown` sees it while it stands.
template <typename Shown>
bool showOnce(QQmlComponent& component, const QVariantMap& properties, Shown shown, QQuickItem** shownRoot = nullptr)
{
    QQuickWindow window;
    window.resize(kWidth, kHeight);
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item)
        return false;
    item->setParentItem(window.contentItem());
    benchmark::DoNotOptimize(window.grabWindow());
    if (shownRoot)
        *shownRoot = item;
    shown();
    root.reset();
    return true;
}

// The items under `item`, itself included.
int itemsUnder(const QQuickItem* item)
{
    int count = 1;
    for (const QQuickItem* child : item->childItems())
        count += itemsUnder(child);
    return count;
}

void BM_CleanupPageShown(benchmark::State& state)
{
    Fixture fixture(static_cast<int>(state.range(0)));
    if (fixture.component.isError()) {
        state.SkipWithError(fixture.component.errorString().toUtf8().constData());
        return;
    }
    // The items the shown page is made of, counted once (a figure the machine's load leaves alone).
    int items = 0;
    for (auto _ : state) {
        Fixture::Models models = fixture.models();
        const QVariantMap properties{{QStringLiteral("page"), QVariant::fromValue(models.page.get())},
                                     {QStringLiteral("sidebar"), QVariant::fromValue(models.sidebar.get())}};
        QQuickItem* shownRoot = nullptr;
        const auto count = [&] {
            if (items == 0 && shownRoot)
                items = itemsUnder(shownRoot);
        };
        if (!showOnce(fixture.component, properties, count, &shownRoot)) {
            state.SkipWithError(fixture.component.errorString().toUtf8().constData());
            return;
        }
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_CleanupPageShown)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("worktrees")->Unit(benchmark::kMillisecond);

// The models alone: the page's and the sidebar's models made and fed from the inventory, as the
// page's measured stretch makes them, without the scene. Their share of that stretch.
void BM_CleanupPageModels(benchmark::State& state)
{
    Fixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Fixture::Models models = fixture.models();
        benchmark::DoNotOptimize(models.page.get());
    }
}
BENCHMARK(BM_CleanupPageModels)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("worktrees")->Unit(benchmark::kMillisecond);

void BM_CleanupBaselineListView(benchmark::State& state)
{
    Baseline baseline(static_cast<int>(state.range(0)));
    if (baseline.component.isError()) {
        state.SkipWithError(baseline.component.errorString().toUtf8().constData());
        return;
    }
    int items = 0;
    for (auto _ : state) {
        QQuickItem* shownRoot = nullptr;
        const auto count = [&] {
            if (items == 0 && shownRoot)
                items = itemsUnder(shownRoot);
        };
        if (!showOnce(baseline.component, {{QStringLiteral("rows"), QVariant::fromValue(&baseline.rows)}}, count,
                      &shownRoot)) {
            state.SkipWithError(baseline.component.errorString().toUtf8().constData());
            return;
        }
    }
    state.counters["items"] = items;
}
BENCHMARK(BM_CleanupBaselineListView)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("rows")->Unit(benchmark::kMillisecond);

// The memory one build adds: `peak_MiB` at its highest, `shown_MiB` while the page stands after
// its first frame, `inventory_MiB` of which the inventory both sides hold. One iteration each. A warm-up build of 10 rows first loads the types, without
// growing the heap that the measured build would then reuse; freed memory goes back to the system
// before the figure it starts from is read. Each side reads truest in a process of its own
// (tools/cleanup_page_memory.sh runs them so), since memory one side freed serves the next.
template <typename Build>
void measureMemory(benchmark::State& state, Build build)
{
    build(inventory(10), [] {});
    for (auto _ : state) {
        const bool reset = resetPeakResident();
        const std::int64_t before = residentBytes();
        VelmoraWorktreeInventory worktrees = inventory(static_cast<int>(state.range(0)));
        const std::int64_t held = residentBytes();
        std::int64_t shown = 0;
        build(std::move(worktrees), [&] { shown = residentBytes(); });
        state.counters["shown_MiB"] = double(shown - before) / (1 << 20);
        state.counters["inventory_MiB"] = double(held - before) / (1 << 20);
        if (reset)
            state.counters["peak_MiB"] = double(peakResidentBytes() - before) / (1 << 20);
    }
}

void BM_CleanupPageMemory(benchmark::State& state)
{
    measureMemory(state, [&](VelmoraWorktreeInventory worktrees, auto shown) {
        Fixture fixture(std::move(worktrees));
        if (fixture.component.isError()) {
            state.SkipWithError(fixture.component.errorString().toUtf8().constData());
            return;
        }
        Fixture::Models models = fixture.models();
        showOnce(fixture.component,
                 {{QStringLiteral("page"), QVariant::fromValue(models.page.get())},
                  {QStringLiteral("sidebar"), QVariant::fromValue(models.sidebar.get())}},
                 shown);
    });
}
BENCHMARK(BM_CleanupPageMemory)->Arg(10000)->ArgName("worktrees")->Iterations(1)->Unit(benchmark::kMillisecond);

// The baseline holds the page's inventory, unread, so that both sides hold the same data.
void BM_CleanupBaselineMemory(benchmark::State& state)
{
    measureMemory(state, [&](VelmoraWorktreeInventory worktrees, auto shown) {
        Baseline baseline(static_cast<int>(worktrees.worktrees.size()), std::move(worktrees));
        if (baseline.component.isError()) {
            state.SkipWithError(baseline.component.errorString().toUtf8().constData());
            return;
        }
        showOnce(baseline.component, {{QStringLiteral("rows"), QVariant::fromValue(&baseline.rows)}}, shown);
    });
}
BENCHMARK(BM_CleanupBaselineMemory)->Arg(10000)->ArgName("rows")->Iterations(1)->Unit(benchmark::kMillisecond);


// The namesake labels of the page's repositories on their own, against the pairwise version they
// replaced (kept here as it stood), on the same repositories in the same run. Shape 0 is the page's
// data (each worktree a repository of its own, ten namesakes to a name, two-piece locations);
// shape 1 gives ten namesakes to a name deep primary paths that share tails of one to four pieces.

// The "/"-separated pieces of `path`, as views into it.
QList<QStringView> componentViews(QStringView path)
{
    QList<QStringView> parts;
    for (const QStringView part : path.tokenize(u'/', Qt::SkipEmptyParts))
        parts.append(part);
    return parts;
}

// Whether the last `count` pieces of both are the same (both have at least `count`, or neither).
bool sameTail(const QList<QStringView>& a, const QList<QStringView>& b, qsizetype count)
{
    const qsizetype fromA = std::max<qsizetype>(a.size() - count, 0);
    const qsizetype fromB = std::max<qsizetype>(b.size() - count, 0);
    if (a.size() - fromA != b.size() - fromB)
        return false;
    for (qsizetype i = 0; i < a.size() - fromA; ++i) {
        if (a.at(fromA + i) != b.at(fromB + i))
            return false;
    }
    return true;
}

QString joinedTail(const QList<QStringView>& parts, qsizetype count)
{
    QString joined;
    for (qsizetype i = std::max<qsizetype>(parts.size() - count, 0); i < parts.size(); ++i) {
        if (!joined.isEmpty())
            joined += u'/';
        joined += parts.at(i);
    }
    return joined;
}

QHash<QString, QString> baselineNamesakeLabels(const QList<VelmoraTidewardenRepository>& repositories)
{
    QHash<QString, QString> labels;
    // Namesake groups in list order, each as the places of its repositories.
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(repositories.size());
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < repositories.size(); ++i) {
        auto found = groupOf.constFind(repositories.at(i).displayName);
        if (found == groupOf.cend()) {
            found = groupOf.insert(repositories.at(i).displayName, groups.size());
            groups.append(QList<qsizetype>());
        }
        groups[*found].append(i);
    }
    qsizetype labelled = 0;
    for (const QList<qsizetype>& group : std::as_const(groups))
        labelled += group.size() < 2 ? 0 : group.size();
    labels.reserve(labelled);
    for (const QList<qsizetype>& group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        // Views into the paths the repositories hold, which outlive them here.
        QList<QList<QStringView>> paths;
        paths.reserve(group.size());
        for (const qsizetype place : group) {
            const VelmoraTidewardenRepository& repository = repositories.at(place);
            if (repository.worktrees.size() == 1)
                paths.append(componentViews(repository.worktrees.first().location));
            else if (repository.localPrimaryPath)
                paths.append(componentViews(*repository.localPrimaryPath));
            else
                paths.append(QList<QStringView>());
        }
        for (qsizetype i = 0; i < group.size(); ++i) {
            const VelmoraTidewardenRepository& repository = repositories.at(group.at(i));
            const QList<QStringView>& own = paths.at(i);
            const qsizetype n = own.size();
            if (n == 0) {
                labels.insert(repository.id, repository.remoteIdentity);
                continue;
            }
            qsizetype length = n;
            if (n >= 3) {
                for (qsizetype k = 2; k <= n - 1; ++k) {
                    bool collides = false;
                    for (qsizetype j = 0; j < group.size() && !collides; ++j) {
                        if (j != i && !paths.at(j).isEmpty() && sameTail(paths.at(j), own, k))
                            collides = true;
                    }
                    if (!collides) {
                        length = k;
                        break;
                    }
                }
            }
            labels.insert(repository.id, joinedTail(own, length));
        }
    }
    return labels;
}

QList<VelmoraTidewardenRepository> namesakeRepositories(int count, int shape)
{
    if (shape == 0)
        return VelmoraTidewardenRepository::repositories(inventory(count));
    const int names = std::max(1, count / 10);
    QList<VelmoraTidewardenRepository> list;
    list.reserve(count);
    for (int r = 0; r < count; ++r) {
        const QString name = QStringLiteral("relay-%1").arg(r % names);
        VelmoraTidewardenRepository made{QStringLiteral("repo-%1").arg(r), name, QStringLiteral("git@host:relay/%1").arg(r),
                                         {}, QStringLiteral("/home/dev/team-%1/part-%2/%3").arg(r % 7).arg((r / names) % 3).arg(name)};
        QList<VelmoraWorktree> worktrees;
        for (int w = 0; w < 2; ++w) {
            VelmoraWorktree worktree;
            worktree.id = QStringLiteral("wt-%1-%2").arg(r).arg(w);
            worktree.location = QStringLiteral("projects/%1-%2").arg(name).arg(w);
            worktrees << worktree;
        }
        made.worktrees = std::move(worktrees);
        list << made;
    }
    return list;
}

template <typename Labels>
void measureNamesakeLabels(benchmark::State& state, Labels labels)
{
    const QList<VelmoraTidewardenRepository> repositories =
        namesakeRepositories(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (VelmoraTidewardenRepository::disambiguatedNames(repositories) != baselineNamesakeLabels(repositories)) {
        state.SkipWithError("the labels differ from the baseline's");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(labels(repositories));
}

void BM_NamesakeLabels(benchmark::State& state)
{
    measureNamesakeLabels(state, &VelmoraTidewardenRepository::disambiguatedNames);
}
BENCHMARK(BM_NamesakeLabels)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->ArgNames({"repositories", "shape"})->Unit(benchmark::kMicrosecond);

void BM_NamesakeLabelsBaseline(benchmark::State& state)
{
    measureNamesakeLabels(state, &baselineNamesakeLabels);
}
BENCHMARK(BM_NamesakeLabelsBaseline)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->ArgNames({"repositories", "shape"})->Unit(benchmark::kMicrosecond);

} // namespace cleanup_page_benchmark
} // namespace velmora::bench
