// The buckets presentation of worktrees that the built scanner found in two real git repositories.

#include "VelmoraRelay/board_views/velmora_board_page_model.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/worktrees/tidewarden_scan.h"

#include "support/qml_offscreen.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Runs one git command in the directory and returns its trimmed output. A non-zero exit is
// recorded as a test failure with the command and git's error text, but does not stop the caller.
QString git(const QString& directory, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // System and user configuration are shut out, so settings of the machine such as commit
    // signing or hooks cannot change the repositories. That also removes any configured identity,
    // without which git refuses to commit, hence the author and committer variables below.
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test"));
    environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("test@example.invalid"));
    environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test"));
    environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("test@example.invalid"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(60'000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// <root>/<name> cloned from a bare origin, with a merged clean worktree and a dirty one beside it.
void makeRepository(const QString& base, const QString& root, const QString& name)
{
    // The bare origin lies in base, beside root and not inside it, so the folder that is scanned
    // holds checkouts alone.
    git(base, {u"init"_qs, u"-q"_qs, u"--bare"_qs, u"-b"_qs, u"main"_qs, name + u".git"_qs});
    // The clone runs in base, so its target is given relative to it: for relay that is
    // projects/relay.
    git(base, {u"clone"_qs, u"-q"_qs, name + u".git"_qs, QDir(base).relativeFilePath(root) + u"/"_qs + name});
    const QString checkout = root + u"/"_qs + name;
    // An empty commit is enough, but there must be one: main cannot be pushed, nor a worktree
    // branched from it, before it has a commit.
    git(checkout, {u"commit"_qs, u"-q"_qs, u"--allow-empty"_qs, u"-m"_qs, u"first"_qs});
    git(checkout, {u"push"_qs, u"-q"_qs, u"origin"_qs, u"main"_qs});
    // Must follow the push, which creates origin/main. The origin was empty when cloned, so its
    // default branch is recorded here by hand.
    git(checkout, {u"remote"_qs, u"set-head"_qs, u"origin"_qs, u"main"_qs});
    // The new branch starts at main's commit and gets none of its own, which makes it merged. The
    // dirty worktree starts out the same and differs by one untracked file.
    git(checkout, {u"worktree"_qs, u"add"_qs, u"-q"_qs, u"-b"_qs, name + u"-merged"_qs, u"../"_qs + name + u"-merged"_qs});
    git(checkout, {u"worktree"_qs, u"add"_qs, u"-q"_qs, u"-b"_qs, name + u"-dirty"_qs, u"../"_qs + name + u"-dirty"_qs});
    QFile notes(root + u"/"_qs + name + u"-dirty/notes.txt"_qs);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("work in progress");
}

TEST(BoardScannedWorktrees, TheScannersWorktreesOfTwoRepositoriesFillTheBucketColumns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Resolves symbolic links in the temporary path, so the paths handed to git and to the scanner
    // are the real ones.
    const QString base = QDir(dir.path()).canonicalPath();
    const QString root = base + u"/projects"_qs;
    ASSERT_TRUE(QDir().mkpath(root));
    makeRepository(base, root, u"relay"_qs);
    makeRepository(base, root, u"atlas"_qs);

    GitTidewardenProbe probe;
    probe.executableURL = test::binaryDirectory() + QStringLiteral("/git-tidewarden/git-tidewarden");
    probe.identifierKey = QByteArray(32, 'k');
    probe.timeout = 120;
    ManualClock clock;
    tidewarden_scan::Sources sources;
    // The scan, the snapshot and the page share one clock, so they agree on the current time.
    sources.clock = &clock;
    const auto scanned = tidewarden_scan::scan(probe, {root}, true, nullptr, sources, {});
    ASSERT_TRUE(scanned) << scanned.error().message.toStdString();
    // Two repositories with two added worktrees each; the main checkouts relay and atlas are not
    // counted.
    ASSERT_EQ(scanned->worktrees.size(), 4) << scanned->message.toStdString();

    DefaultsStore defaults(dir.filePath(u"defaults.json"_qs));
    ManualScheduler scheduler(clock);
    VelmoraBoardPageModel page(defaults, clock, scheduler, {});
    page.setSnapshot(VelmoraBoardSnapshot({}, clock.nowEpochSeconds(), false, *scanned), {});
    EXPECT_EQ(page.headerCountText(), u"4 OF 4 WORKTREES"_qs);
    EXPECT_EQ(page.inventoryTitle(), u"Worktree inventory ready"_qs);
    EXPECT_TRUE(page.showsBucketColumns());

    // Every worktree is in the column of its evidence, or among the unclassified ones.
    QStringList shown;
    for (QObject* object : page.buckets()) {
        auto* bucket = qobject_cast<VelmoraBoardBucketModel*>(object);
        for (const VelmoraWorktreeCardText& card : bucket->worktrees().cards()) {
            shown << card.name;
            // Cards carry no evidence here, so the scanned worktree is looked up by id and its
            // bucket compared with the column that shows the card.
            const auto worktree = std::find_if(scanned->worktrees.begin(), scanned->worktrees.end(),
                                               [&](const VelmoraWorktree& w) { return w.id == card.id; });
            ASSERT_NE(worktree, scanned->worktrees.end());
            ASSERT_TRUE(worktree->evidence);
            EXPECT_EQ(rawValue(worktree->evidence->bucket), bucket->rawValue()) << card.name.toStdString();
        }
    }
    for (const VelmoraWorktreeCardText& card : page.unclassified().cards())
        shown << card.name;
    // Sorted because the order depends on the columns. Comparing the whole list finds a worktree
    // that is missing as well as one shown twice.
    shown.sort();
    EXPECT_EQ(shown, QStringList({u"atlas-dirty"_qs, u"atlas-merged"_qs, u"relay-dirty"_qs, u"relay-merged"_qs}));
    // The dirty worktrees are not in the column of the clean ones.
    const auto bucketOf = [&](const QString& name) {
        for (QObject* object : page.buckets()) {
            auto* bucket = qobject_cast<VelmoraBoardBucketModel*>(object);
            for (const VelmoraWorktreeCardText& card : bucket->worktrees().cards())
                if (card.name == name)
                    return bucket->rawValue();
        }
        // A name in no column, such as that of an unclassified card, gives an empty string.
        return QString();
    };
    EXPECT_NE(bucketOf(u"relay-dirty"_qs), bucketOf(u"relay-merged"_qs));
    EXPECT_EQ(bucketOf(u"relay-dirty"_qs), bucketOf(u"atlas-dirty"_qs));

    // Searching a repository's name leaves its two worktrees.
    page.setSearchText(u"ATLAS"_qs);
    // The search ignores case, and the second number stays the total of the snapshot.
    EXPECT_EQ(page.headerCountText(), u"2 OF 4 WORKTREES"_qs);
    // The search has to be cleared before the view is loaded, since cards of both repositories are
    // looked for in it.
    page.setSearchText({});

    velmora::testing::QmlOffscreen view;
    // Installed on the engine before the QML is loaded, so the icons can be resolved when the
    // cards are created.
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource("import QtQuick\nimport Velmora.Board\nVelmoraBoardView { anchors.fill: parent }",
                                {{QStringLiteral("page"), QVariant::fromValue(&page)}}, QSize(1480, 700)))
        << view.errors().join(u'\n').toStdString();
    for (const VelmoraWorktree& worktree : scanned->worktrees)
        EXPECT_NE(view.find(u"VelmoraBoardWorktreeCard-"_qs + worktree.id), nullptr) << worktree.name.toStdString();
    EXPECT_FALSE(view.saveScreenshot(u"board_buckets_scanned_repositories"_qs).isEmpty());
}

} // namespace
