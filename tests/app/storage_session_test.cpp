// The storage page of the real program on an X server of its own: the application's object graph as
// main builds it (VelmoraRelayApp, launched) in a child of this test binary on the xcb platform of an
// Xvfb display. The account's home folder is a private, freshly made folder (the ctest entry binds
// one over it in a mount namespace of its own) holding generated npm, cargo and pip caches and a
// 200 MB Swift build folder, and the read-only grant of that folder as the folder chooser stores it.
// The user opens the Tidewarden tab: the storage page scans, and every figure it shows equals what
// `du -sxb` counts for the same locations; then a category is opened from the sidebar. Screenshots
// of the page with its sidebar, the sidebar alone and the category detail are saved. Runs as the
// ctest entry "app_storage_session" (VELMORA_STORAGE_SESSION set); elsewhere it is skipped.

#include "VelmoraRelay/app/velmora_relay_app.h"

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
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

#include <pwd.h>
#include <unistd.h>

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

QString accountHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

// `count` files of `bytes` each (whole 4 KiB blocks, written out, so nothing is sparse) in `folder`.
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

// What `du -sxb` counts below `path`.
std::int64_t storageDuBytes(const QString& path)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sxb"), path});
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
    const QString home = accountHome();
    ASSERT_FALSE(home.isEmpty());
    // The account's home must be the empty folder the ctest entry made for this run: never measure
    // or write into a real one.
    for (const QString& taken : {u".npm"_qs, u".cargo"_qs, u"Library"_qs, u"Development"_qs, u".codex"_qs})
        ASSERT_FALSE(QFileInfo::exists(home + u'/' + taken))
            << home.toStdString() << " is not a fresh folder (" << taken.toStdString() << "); run this test through its ctest entry";

    // The caches: npm with nested folders, the cargo registry, pip, and a Swift package's build.
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.npm/_cacache/content-v2/sha512/ab"), 6, 1'048'576));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.npm/_cacache/index-v5/12"), 20, 4096));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.cargo/registry/cache/index.crates.io-6f17d22bba15001f"), 12, 409'600));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/.cargo/registry/src/index.crates.io-6f17d22bba15001f/serde-1.0.200"), 30, 8192));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/Library/Caches/pip/http-v2/a/b"), 9, 262'144));
    ASSERT_TRUE(writeFiles(home + QStringLiteral("/Development/relay-app/.build/debug"), 50, 4'194'304));
    {
        QFile manifest(home + QStringLiteral("/Development/relay-app/Package.swift"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
        manifest.write("// swift-tools-version:5.9\n");
    }
    const QString buildFolder = home + QStringLiteral("/Development/relay-app/.build");
    ASSERT_GE(storageDuBytes(buildFolder), 200'000'000);

    velmora::testing::TempHome settingsHome;
    {
        DefaultsStore defaults(settingsHome.filePath(QStringLiteral(".config/velmora/defaults.json")));
        ASSERT_TRUE(defaults.set(QStringLiteral("appLanguage"), QStringLiteral("en")));
        ASSERT_TRUE(defaults.set(QStringLiteral("bridgeURL"), QStringLiteral("https://relay.invalid")));
        const Expected<QByteArray> bookmark = createBookmark(home);
        ASSERT_TRUE(bookmark);
        ASSERT_TRUE(defaults.set(QString::fromLatin1(ViduzaStorageOverviewStore::homeBookmarkKey), *bookmark));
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

    // The Tidewarden tab opens on the storage overview (as the account menu opens it); the page, in a
    // visible window, scans.
    QQuickItem* frame = nullptr;
    ASSERT_TRUE(velmora::testing::runEventLoopUntil([&] { return (frame = find(QStringLiteral("VelmoraMacMainWindow"))); }, 30s));
    QObject* mainView = frame->property("view").value<QObject*>();
    ASSERT_TRUE(mainView);
    ASSERT_TRUE(QMetaObject::invokeMethod(mainView, "openTidewarden"));
    ViduzaStorageOverviewStore& store = ViduzaStorageOverviewStore::shared();
    ASSERT_TRUE(velmora::testing::runEventLoopUntil(
        [&] {
            QQuickItem* page = find(QStringLiteral("ViduzaStorageOverview"));
            return page && page->isVisible() && store.latest() && !store.isScanning();
        },
        120s))
        << "the storage page did not finish a scan: " << store.messageText().toStdString();
    EXPECT_EQ(store.homePath(), home);
    EXPECT_FALSE(find(QStringLiteral("ViduzaStorageAccessCard"))->isVisible());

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
    EXPECT_EQ(measured, (QStringList{QStringLiteral(".npm"), QStringLiteral("Library/Caches/pip"), QStringLiteral(".cargo/registry")}));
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
    EXPECT_EQ(textOf(QStringLiteral("ViduzaStorageSource.Library/Caches/pip.path")), QStringLiteral("Library/Caches/pip"));
    EXPECT_FALSE(driver.saveScreenshot(QStringLiteral("storage_session_package_caches")).isEmpty());
    app.model().prepareForTermination();
}
