// The storage page of the real program on an X server of its own: the application's object graph as
// main builds it (VelmoraRelayApp, launched) in a child of this test binary on the xcb platform of an
// Xvfb display. $HOME is a private, freshly made folder holding generated caches where the tools keep
// them on Linux (npm, the cargo registry, pip and Go's module cache below $XDG_CACHE_HOME and the
// home) with the macOS folders of the same tools beside them, and a 200 MB Swift build folder. The
// user opens the Tidewarden tab, presses "Grant Read-Only Access", and the folder chooser opens at
// $HOME; accepting it grants the home, the storage page scans, and every figure it shows equals what
// `du -sx --block-size=1` counts (allocated bytes, the scanner's measure) for the same locations; the
// macOS folders are not listed and no simulators category is shown. Then a category is opened from
// the sidebar. Screenshots of the page with its sidebar, the sidebar alone and the category detail are
// saved. Runs as the ctest entry "app_storage_session" (VELMORA_STORAGE_SESSION set); elsewhere it is
// skipped.

#include "VelmoraRelay/app/startup/velmora_relay_app.h"

#include "VelmoraRelay/board/velmora_worktree_size_total.h"
#include "VelmoraRelay/coordinator/relay_view_model.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/worktrees/viduza_storage_overview_store.h"

#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/temp_home.h"
#include "support/test_paths.h"
#include "support/virtual_display.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

QQuickWindow* storageWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

// The application's file chooser while it is shown.
QFileDialog* shownChooser()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == QStringLiteral("velmoraFolderPanel"))
            return dialog;
    }
    return nullptr;
}

// `count` files of `bytes` each in `folder`, written out (nothing is sparse).
bool writeFiles(const QString& folder, int count, qint64 bytes)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray block(64 * 1024, 'v');
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/blob-%1.bin").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (qint64 written = 0; written < bytes;) {
            const qint64 chunk = std::min<qint64>(block.size(), bytes - written);
            if (file.write(block.constData(), chunk) != chunk)
                return false;
            written += chunk;
        }
        if (!file.flush())
            return false;
    }
    return true;
}

// What du counts below `path` with these options: {"-sx", "--block-size=1"} for allocated bytes,
// {"-sxb"} for apparent sizes.
std::int64_t storageDuBytes(const QString& path, const QStringList& options = {QStringLiteral("-sx"), QStringLiteral("--block-size=1")})
{
    QProcess du;
    du.start(QStringLiteral("du"), options + QStringList{path});
    if (!du.waitForFinished(60'000) || du.exitCode() != 0)
        return -1;
    return QString::fromUtf8(du.readAllStandardOutput()).section(u'\t', 0, 0).toLongLong();
}

} // namespace

TEST(StorageSession, TheRealProgramsStoragePageShowsWhatDuCountsInAFreshHome)
{
    if (!qEnvironmentVariableIsSet("VELMORA_STORAGE_SESSION"))
        GTEST_SKIP() << "runs as the ctest entry app_storage_session";
    velmora::testing::VirtualDisplay display;
    if (!display.problem.isEmpty())
        GTEST_SKIP() << display.problem.toStdString();
    QMap<QString, QString> environment = display.openGlEnvironment();
    environment.insert(QStringLiteral("VELMORA_STORAGE_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELMORA_SCREENSHOT_DIR"), test::binaryDirectory() + QStringLiteral("/tests/app"));
    const velmora::testing::ChildRun run = velmora::testing::runSelf(QStringLiteral("StorageSessionProgram.DISABLED_*"), environment);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

// The program's side, started by the test above on its X server.
TEST(StorageSessionProgram, DISABLED_OpensTheStoragePageAndShowsTheMeasuredCaches)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet("VELMORA_STORAGE_CHILD"));
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // $HOME and the XDG folders below it, fresh for this run: never measure or write into a real home.
    velmora::testing::TempHome temp;
    const QString home = temp.path();

    // The caches where the tools keep them here: npm with nested folders, the cargo registry, pip
    // below $XDG_CACHE_HOME and Go's modules, in files that do not end on a block boundary; the same
    // tools' macOS folders; and a Swift package's build.
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.npm/_cacache/content-v2/sha512/ab"), 6, 1'048'577));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.npm/_cacache/index-v5/12"), 20, 1901));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.cargo/registry/cache/index.crates.io-6f17d22bba15001f"), 12, 409'613));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.cargo/registry/src/index.crates.io-6f17d22bba15001f/serde-1.0.200"), 30, 8111));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.cache/pip/http-v2/a/b"), 9, 262'147));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/go/pkg/mod/cache/download/golang.org/x/text/@v"), 7, 54'321));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/Library/Caches/pip/http-v2/c"), 4, 100'000));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/Library/Developer/CoreSimulator/Devices/A"), 4, 100'000));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/Development/relay-app/.build/debug"), 50, 4'194'304));
    {
        QFile manifest(home + QStringLiteral("/Development/relay-app/Package.swift"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("// swift-tools-version:5.9\n");
    }
    const QString buildFolder = home + QStringLiteral("/Development/relay-app/.build");
    ASSERT_GE(storageDuBytes(buildFolder), 200'000'000);
    // du's apparent sizes (-b) are another measure: they differ here from the allocated bytes.
    ASSERT_NE(storageDuBytes(home + QStringLiteral("/.npm"), {QStringLiteral("-sxb")}), storageDuBytes(home + QStringLiteral("/.npm")));

    {
        DefaultsStore defaults(temp.filePath(QStringLiteral(".config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
        ASSERT_TRUE(defaults.flush());
    }

    VelmoraRelayApp app({});
    app.launch();
    QQuickWindow* window = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (window = storageWindow()) != nullptr; }, 60s))
        << "the main window did not open at launch";
    window->resize(1280, 900);
    velmora::testing::QmlOffscreen driver;
    ASSERT_TRUE(driver.showWindow(window));
    const auto find = [&](const QString& name) { return driver.find(name); };
    const auto textOf = [&](const QString& name) {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    };
    const auto press = [&](QQuickItem* item) {
        driver.click(item->mapToScene(QPointF(std::min(item->width() / 2, 40.0), std::min(item->height() / 2, 8.0))));
    };

    // The store's home is $HOME, not the password database's entry.
    ViduzaStorageOverviewStore& store = ViduzaStorageOverviewStore::shared();
    ASSERT_EQ(store.homePath(), home);

    // The Tidewarden tab opens on the storage overview (as the account menu opens it); without a grant
    // the page asks for one.
    QQuickItem* frame = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (frame = find(QStringLiteral("VelmoraMacMainWindow"))); }, 30s));
    QObject* mainView = frame->property("view").value<QObject*>();
    ASSERT_TRUE(mainView);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainView, "openTidewarden"));
    QQuickItem* grant = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return (grant = find(QStringLiteral("ViduzaStorageGrantHomeAccess"))) && grant->isVisible(); }, 30s))
        << "the storage page did not ask for the grant";
    EXPECT_FALSE(store.hasHomeAccess());
    EXPECT_FALSE(store.latest());

    // "Grant Read-Only Access" opens the folder chooser at $HOME; accepting it grants the home.
    press(grant);
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (chooser = shownChooser()) != nullptr; }, 30s))
        << "no folder chooser opened";
    EXPECT_EQ(chooser->directory().absolutePath(), home);
    EXPECT_EQ(chooser->selectedFiles(), QStringList{home});
    static_cast<QDialog*>(chooser)->accept(); // the chooser's own accept, as its button calls it
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            QQuickItem* page = find(QStringLiteral("ViduzaStorageOverview"));
            return page && page->isVisible() && store.latest() && !store.isScanning();
        },
        120s))
        << "the storage page did not finish a scan: " << store.messageText().toStdString();
    EXPECT_TRUE(store.hasHomeAccess());
    EXPECT_EQ(store.messageText(), QString());
    EXPECT_FALSE(find(QStringLiteral("ViduzaStorageAccessCard"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("ViduzaStorageOpen.simulators")));
    EXPECT_FALSE(find(QStringLiteral("ViduzaStorageSidebar.simulators")));

    // Every measured location equals du's count; the cards show the snapshot's sums.
    const auto packages = store.latest()->reading(ViduzaStorageCategory::packageCaches);
    ASSERT_TRUE(packages);
    std::int64_t packageTotal = 0;
    QStringList measured;
    for (const auto& source : packages->sources) {
        measured << source.relativePath;
        EXPECT_FALSE(source.isPartial) << source.relativePath.toStdString();
        EXPECT_EQ(source.bytes, storageDuBytes(home + u'/' + source.relativePath)) << source.relativePath.toStdString();
        packageTotal += storageDuBytes(home + u'/' + source.relativePath);
    }
    EXPECT_EQ(measured, (QStringList{QStringLiteral(".npm"), QStringLiteral(".cache/pip"), QStringLiteral(".cargo/registry"),
                                     QStringLiteral("go/pkg/mod")}));
    EXPECT_EQ(packages->bytes, packageTotal);
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageOpen.packageCaches.value")), formattedByteCount(packageTotal));
    const auto builds = store.latest()->reading(ViduzaStorageCategory::buildOutputs);
    ASSERT_TRUE(builds);
    std::int64_t buildTotal = 0;
    bool sawBuildFolder = false;
    for (const auto& source : builds->sources) {
        const QString path = source.relativePath.startsWith(u'/') ? source.relativePath : home + u'/' + source.relativePath;
        EXPECT_EQ(source.bytes, storageDuBytes(path)) << source.relativePath.toStdString();
        buildTotal += source.bytes;
        sawBuildFolder = sawBuildFolder || path == buildFolder;
    }
    EXPECT_TRUE(sawBuildFolder);
    // Without the coordinator's checkout scope the worktree part of the scan counts as incomplete, so
    // the category is a lower bound; the measured folder itself is exact.
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageOpen.buildOutputs.value")),
              (builds->isPartial ? QStringLiteral("\u2265 ") : QString()) + formattedByteCount(buildTotal));
    EXPECT_TRUE(find(QStringLiteral("ViduzaStorageDiskText"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("ViduzaStorageFootnote"))->isVisible());
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("storage_session_overview")).isEmpty());
    QQuickItem* sidebar = find(QStringLiteral("ViduzaStorageSidebar"));
    ASSERT_TRUE(sidebar && sidebar->isVisible());
    {
        const QRectF area = sidebar->mapRectToScene(QRectF(0, 0, sidebar->width(), sidebar->height()));
        const QImage whole = driver.grab();
        const qreal ratio = whole.devicePixelRatio();
        const QImage cut = whole.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
        EXPECT_TRUE(cut.save(test::binaryDirectory() + QStringLiteral("/tests/app/storage_session_sidebar.png")));
    }

    // The package caches from the sidebar: one card per location with du's figures.
    QQuickItem* entry = find(QStringLiteral("ViduzaStorageSidebar.packageCaches"));
    ASSERT_TRUE(entry);
    press(entry);
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] { return textOf(QStringLiteral("ViduzaStorageSectionTitle")) == QStringLiteral("Package caches"); }, 10s));
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageSource..npm.size")), formattedByteCount(storageDuBytes(home + QStringLiteral("/.npm"))));
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageSource..cargo/registry.size")),
              formattedByteCount(storageDuBytes(home + QStringLiteral("/.cargo/registry"))));
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageSource..cache/pip.path")), QStringLiteral(".cache/pip"));
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageSource..cache/pip.size")), formattedByteCount(storageDuBytes(home + QStringLiteral("/.cache/pip"))));
    EXPECT_FALSE(find(QStringLiteral("ViduzaStorageSource.Library/Caches/pip")));
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("storage_session_package_caches")).isEmpty());
    app.model().prepareForTermination();
}
