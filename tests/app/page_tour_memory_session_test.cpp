// A measurement, not a check: the resident memory (VmRSS) of the real program on a tour of every
// page of its main window, on an X server of its own (Xvfb and openbox) with a private session bus
// and a home that has finished the onboarding. Each page is opened the way the user opens it (its
// toggle, the account menu, the settings list, the overview's card), its memory read once it holds
// still, then the window goes back to the overview and the memory is read again; the whole tour is
// made twice. The minimal Qt Quick tray program of bench/ is then started on the same desktop as
// the yardstick. Every reading is written as a line to the file VELMORA_PAGE_TOUR_MEMORY names;
// tools/page_tour_memory.sh runs it several times and prints the medians. Without that variable it
// is skipped, and no ctest entry sets it.

#include "program_memory.h"
#include "program_session.h"

#include "support/test_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace velmora;
using velmora::testing::ProgramSession;
using velmora::testing::waitForCondition;
using velmora::testing::descendantsKilobytes;
using velmora::testing::minimalTrayProgramKilobytes;
using velmora::testing::residentParts;
using velmora::testing::settledKilobytes;

namespace page_tour {

const QRectF tourScreen(0, 0, 1280, 1000);

struct TourPage {
    const char* name;
    std::function<bool()> open;
    std::function<bool()> leave;
    // Whether the window offers the page now; none when it always does.
    std::function<bool()> offered = {};
};

} // namespace page_tour

using namespace page_tour;

TEST(PageTourMemory, ReadsTheResidentMemoryOfEveryPageOnATourOfTheWindow)
{
    const QString output = qEnvironmentVariable("VELMORA_PAGE_TOUR_MEMORY");
    if (output.isEmpty())
        GTEST_SKIP() << "a measurement that tools/page_tour_memory.sh runs";
    // The scene graph backend asked of both programs, as the script passes it on.
    const QList<std::pair<QString, QString>> backend = velmora::testing::sceneGraphBackendEnvironment();

    ProgramSession::Options options;
    options.tab = QStringLiteral("overview");
    options.windowManager = true;
    options.environment = backend;
    options.prepare = [](const QString&, DefaultsStore& defaults) {
        return bool(defaults.set(QStringLiteral("appearanceOnboarding.v1"), QStringLiteral("complete")));
    };
    ProgramSession session(options);
    if (!session.problem.isEmpty())
        GTEST_SKIP() << session.problem.toStdString();
    ASSERT_TRUE(session.placeWindow(1280, 1000)) << session.programLog().right(4000).toStdString();
    const qint64 pid = session.programID();

    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) << output.toStdString();
    QTextStream out(&file);
    const auto record = [&](const QString& line) {
        out << line << '\n';
        out.flush();
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };

    const auto shows = [&](const QString& name, int seconds = 60) {
        return waitForCondition([&] { return session.shown(name).has_value(); }, seconds);
    };
    const auto press = [&](const QString& name) {
        const auto item = velmora::testing::probeSettledItem(session.probePath, name, std::chrono::seconds(60), tourScreen);
        return item && session.click(item->rect.center());
    };
    const auto headerReads = [&](const QString& title) {
        return waitForCondition([&] {
            for (const auto& item : velmora::testing::probeItems(session.probePath, QStringLiteral("VelmoraSettingsPageHeader")))
                if (item.shows && item.text == title)
                    return true;
            return false;
        }, 60);
    };
    const QString overview = QStringLiteral("VelmoraOverviewPage");
    const auto onOverview = [&] { return shows(overview); };
    const auto toggle = [&](const QString& tab, const QString& page) {
        return TourPage{nullptr,
                        [=] { return press(QStringLiteral("VelmoraPageToggle.") + tab) && shows(page); },
                        [=] { return press(QStringLiteral("VelmoraPageToggle.") + tab) && onOverview(); }};
    };
    // The storage review opens from the account menu; its sidebar leads on to the clean-up page.
    const auto openStorage = [=] {
        return press(QStringLiteral("VelmoraSidebarAccountMenu")) && press(QStringLiteral("VelmoraAccountMenu.Tidewarden"))
               && shows(QStringLiteral("ViduzaStorageOverview"));
    };
    const auto settingsSection = [&](const char* section, const char* title) {
        const QString row = QStringLiteral("VelmoraSettingsSection.") + QString::fromLatin1(section);
        const QString header = QString::fromLatin1(title);
        return TourPage{section,
                        [=, &session] { return session.key(QStringLiteral("ctrl+comma")) && press(row) && headerReads(header); },
                        [=] { return press(QStringLiteral("VelmoraBackFromSettings")) && onOverview(); }};
    };

    QList<TourPage> pages;
    TourPage surfaces = toggle(QStringLiteral("surfaces"), QStringLiteral("VelmoraSurfacesPage"));
    surfaces.name = "surfaces";
    TourPage board = toggle(QStringLiteral("board"), QStringLiteral("VelmoraKanbanPage"));
    board.name = "board";
    pages << surfaces << board;
    pages << TourPage{"storage-review", openStorage, [=] { return press(QStringLiteral("ViduzaStorageSidebarBack")) && onOverview(); }};
    pages << TourPage{"clean-up",
                      [=] { return openStorage() && press(QStringLiteral("ViduzaStorageSidebarWorktrees.title"))
                                   && shows(QStringLiteral("VelmoraTidewardenPage")); },
                      [=] { return press(QStringLiteral("TidewardenBackToOverview")) && onOverview(); }};
    pages << settingsSection("general", "General") << settingsSection("account", "Account")
          << settingsSection("relay", "Devices") << settingsSection("agents", "Agents")
          << settingsSection("notch", "Notch") << settingsSection("worktrees", "Worktrees")
          << settingsSection("appearance", "Appearance");
    pages << TourPage{"reset-planner",
                      [=] { return press(QStringLiteral("overview-card-reset-guidance")) && shows(QStringLiteral("ResetPlannerChart")); },
                      [&] { return press(QStringLiteral("ResetPlannerClose"))
                                   && waitForCondition([&] { return !session.shown(QStringLiteral("ResetPlannerChart")); }, 60)
                                   && onOverview(); },
                      // The overview lays out the reset guidance card in the window only with an
                      // agent to plan for.
                      [&] {
                          return velmora::testing::probeSettledItem(session.probePath, QStringLiteral("overview-card-reset-guidance"),
                                                                    std::chrono::seconds(10), tourScreen)
                              .has_value();
                      }};

    // "<round> <page> <kB before> <kB on the page> <kB after leaving> <helpers' kB on> <after>
    // <anonymous kB after> <file kB after>"; the start on the overview is "0 overview <kB> <helpers'
    // kB>", the end after both tours "3 overview ...".
    ASSERT_TRUE(onOverview()) << session.programLog().right(4000).toStdString();
    record(QStringLiteral("0 overview %1 %2").arg(settledKilobytes(pid)).arg(descendantsKilobytes(pid)));
    for (int round = 1; round <= 2; ++round) {
        for (const TourPage& page : pages) {
            const qint64 before = settledKilobytes(pid);
            if (page.offered && !page.offered()) {
                record(QStringLiteral("%1 %2 unreachable").arg(round).arg(QString::fromLatin1(page.name)));
                continue;
            }
            if (!page.open()) {
                record(QStringLiteral("%1 %2 unreachable").arg(round).arg(QString::fromLatin1(page.name)));
                ADD_FAILURE() << page.name << " does not open";
                // Back to the overview for the next page, whatever the window shows now.
                session.key(QStringLiteral("Escape"));
                if (!session.shown(overview))
                    press(QStringLiteral("VelmoraBackFromSettings"));
                ASSERT_TRUE(onOverview()) << "the window does not come back to the overview after " << page.name;
                continue;
            }
            const qint64 on = settledKilobytes(pid);
            const qint64 helpersOn = descendantsKilobytes(pid);
            ASSERT_TRUE(page.leave()) << page.name << " does not lead back to the overview";
            const qint64 after = settledKilobytes(pid);
            record(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                       .arg(round)
                       .arg(QString::fromLatin1(page.name))
                       .arg(before)
                       .arg(on)
                       .arg(after)
                       .arg(helpersOn)
                       .arg(descendantsKilobytes(pid))
                       .arg(residentParts(pid)));
        }
    }
    record(QStringLiteral("3 overview %1 %2").arg(settledKilobytes(pid)).arg(descendantsKilobytes(pid)));

    // The yardstick on the same desktop, its window open.
    const qint64 anchor = minimalTrayProgramKilobytes(session, backend);
    if (anchor < 0) {
        record(QStringLiteral("anchor missing"));
        return;
    }
    EXPECT_GT(anchor, 0) << "the minimal tray program shows no window";
    if (anchor > 0)
        record(QStringLiteral("anchor %1").arg(anchor));
}
