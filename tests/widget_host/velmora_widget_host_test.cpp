/*
 * Runs the host of placed desktop widgets and its placements file against a home folder made for
 * each test. The placements file is checked alone first, for round trips, broken content and saves
 * cut off by killing the writer process. The host tests then place, resize and remove widgets, by
 * call and by context menu, and compare the host's list, its windows and the saved file after such
 * steps. What a widget draws is read from the model under its window, so a published task can be
 * followed from the store to the view. HostHome sets process-wide environment variables, so it has
 * to exist before a host is built or a task published, and must outlive both.
 */
#include "VelmoraRelay/widget_host/velmora_placed_widgets.h"
#include "VelmoraRelay/widget_host/velmora_widget_host.h"

#include "VelmoraMacWidgets/velmora_mac_widget_entry_view.h"
#include "VelmoraMacWidgets/velmora_mac_widget_extension_object.h"

#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"
#include "VelmoraRelay/widgets/velmora_widget_content_source.h"

#include "published_task.h"
#include "support/function_ref.h"
#include "support/killed_writer.h"
#include "support/language_scope.h"

#include <QDir>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QFile>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace velmora {
namespace {

// A home of the test's own: the host's config folder and the app-group container under it.
class HostHome {
public:
    // The old values are read in the initialiser list, before the body overwrites the variables.
    // m_dir is declared first, so the folder already exists when its paths are put into the
    // environment.
    HostHome()
        : m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldData(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }
    // A variable that was not set comes back as an empty one, which the XDG rules treat like an
    // unset one. The folder itself is deleted after this body, when m_dir is destroyed.
    ~HostHome()
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        qputenv("XDG_DATA_HOME", m_oldData);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
};

VelmoraWidgetHost::Options hostOptions(const HostHome& home)
{
    VelmoraWidgetHost::Options options;
    // The path lies under the folder that XDG_CONFIG_HOME names while the home lives, and tests
    // read this same file back to see what the host saved.
    options.placementsFile = home.path(QStringLiteral("config/velmora/widget-host/widgets.json"));
    // A program that exits with success and does nothing else, so no real application is needed.
    options.applicationProgram = QStringLiteral("/bin/true");
    options.desktopWindows = false;
    return options;
}

// The state the entry view of a placed widget hands its surface.
std::optional<VelmoraContentState> drawnState(VelmoraWidgetHost& host, const QString& id)
{
    QQuickWindow* window = host.window(id);
    // No value means that there is no window, no view in it or no model yet. Callers that wait
    // treat this as not ready and ask again.
    if (!window || window->contentItem()->childItems().isEmpty())
        return std::nullopt;
    QQuickItem* view = window->contentItem()->childItems().first();
    // Only direct children are searched, so the model has to be parented to the view itself. A
    // model of the same type deeper in the tree is not mistaken for it.
    auto* model = view->findChild<VelmoraMacWidgetEntryViewModel*>(QString(), Qt::FindDirectChildrenOnly);
    return model ? std::optional(model->content().state) : std::nullopt;
}

void publish(const QString& title)
{
    // One authorization for the whole process: a second publish goes to the same display scope as
    // the first and so follows it there, instead of opening another scope.
    static const QUuid authorization = QUuid::createUuid();
    const auto store = VelmoraDesktopWidgetStorage::appGroup(std::nullopt);
    ASSERT_TRUE(store.has_value());
    testing::publishTask(*store, authorization, title);
}

// Runs the event loop until the condition holds or the time is up. The condition is called at
// least twice, even when it holds at once, so it must bear repeating.
bool waitFor(velmora::testing::FunctionRef<bool()> condition, int milliseconds = 10'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a change brought by the last round of events still counts
    // although the time has run out.
    return condition();
}

TEST(PlacedWidgets, RoundTripsAndLeavesABrokenFileAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("host/widgets.json"));
    // Neither the file nor its folder exists yet: that loads as an empty list, not as an error.
    auto empty = VelmoraPlacedWidgets::load(path);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // One widget with a position and one without, so that a missing position has to come back as
    // missing and not as some default point.
    const QList<VelmoraPlacedWidget> widgets{
        {QStringLiteral("a"), QStringLiteral("VelmoraHomeDashboard"), QStringLiteral("medium"), QPoint(40, 60)},
        {QStringLiteral("b"), QStringLiteral("VelmoraHomeBeacon"), QStringLiteral("small"), std::nullopt},
    };
    ASSERT_TRUE(VelmoraPlacedWidgets::save(path, widgets));
    // Masking with the two read bits must leave nothing: neither the group nor others may read the
    // file.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    auto loaded = VelmoraPlacedWidgets::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, widgets);

    // An entry whose kind is a number, a version other than 1, and text that is no JSON. Each must
    // fail to load as a whole, not come back as an empty list that a later save would write over
    // the user's file.
    for (const QByteArray& broken : {QByteArray("{\"version\":1,\"widgets\":[{\"kind\":3}]}"), QByteArray("{\"version\":2,\"widgets\":[]}"),
                                     QByteArray("not json")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        file.close();
        EXPECT_FALSE(VelmoraPlacedWidgets::load(path)) << broken.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), broken);
    }
}

// Placed widgets with long identifiers, `count` of them, the pass number in the first one's.
QList<VelmoraPlacedWidget> manyPlacedWidgets(int pass, int count = 2000)
{
    QList<VelmoraPlacedWidget> widgets;
    // For pass 5 the identifiers begin with widget-5-0, widget-0-1, widget-0-2, each followed by
    // 200 letters. With 2000 widgets the identifiers alone exceed 400,000 characters, which makes
    // a save long enough for a kill to land inside it.
    for (int i = 0; i < count; ++i)
        widgets.append({QStringLiteral("widget-%1-%2").arg(i ? 0 : pass).arg(i) + QString(200, QLatin1Char('w')),
                        QStringLiteral("VelmoraHomeDashboard"), QStringLiteral("medium"), QPoint(i, i)});
    return widgets;
}

// A writer process for the test below: saves the placed widgets of the file named by
// VELMORA_PLACED_WIDGETS_KILLED_WRITER again and again until it is killed.
TEST(PlacedWidgetsKilledWriterProcess, DISABLED_SavesUntilKilled)
{
    const QString path = qEnvironmentVariable("VELMORA_PLACED_WIDGETS_KILLED_WRITER");
    // Without the variable the test ends here, so running the disabled tests by hand does not
    // start the endless loop below.
    ASSERT_FALSE(path.isEmpty());
    QList<VelmoraPlacedWidget> widgets = manyPlacedWidgets(1);
    // The first save is finished before the process says that it is writing, so a failure to save
    // at all shows up ahead of that message.
    ASSERT_TRUE(VelmoraPlacedWidgets::save(path, widgets));
    testing::sayWriting();
    for (int pass = 2;; ++pass) {
        // Only the first identifier changes, so successive files differ while the count stays at
        // 2000.
        widgets.first().id = QStringLiteral("widget-%1").arg(pass);
        ASSERT_TRUE(VelmoraPlacedWidgets::save(path, widgets));
    }
}

// Saves killed anywhere leave no copy of the file once the next save is done, and the file is
// always a whole placed-widgets file.
TEST(PlacedWidgets, SavesKilledAnywhereLeaveNoCopyAfterTheNextSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("host/widgets.json"));
    // A whole file is in place before the first kill, so there is something to load even if no
    // writer ever completes a save.
    ASSERT_TRUE(VelmoraPlacedWidgets::save(path, manyPlacedWidgets(0)));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VELMORA_PLACED_WIDGETS_KILLED_WRITER"), path);
    const testing::KilledWriterRun run = testing::killWriterRepeatedly(
        QStringLiteral("PlacedWidgetsKilledWriterProcess.DISABLED_SavesUntilKilled"), environment, 300, path);
    ASSERT_TRUE(run.failure.isEmpty()) << run.failure.toStdString();
    // How many kills caught a copy depends on timing, so the numbers are printed and not asserted.
    std::printf("placed widgets: %d kills (%d with a copy out), %lld copies left before the next save\n", run.kills,
                run.killsWithACopyOut, static_cast<long long>(testing::temporaryCopiesOf(path).size()));

    auto survived = VelmoraPlacedWidgets::load(path);
    ASSERT_TRUE(survived) << survived.error().message.toStdString();
    // Every pass saves 2000 widgets, so the count holds whichever save survived. The first
    // identifier depends on where the kill fell and is not compared.
    EXPECT_EQ(survived->size(), 2000);
    const QList<VelmoraPlacedWidget> last{{QStringLiteral("a"), QStringLiteral("VelmoraHomeBeacon"), QStringLiteral("small"), std::nullopt}};
    ASSERT_TRUE(VelmoraPlacedWidgets::save(path, last));
    EXPECT_EQ(testing::temporaryCopiesOf(path).size(), 0) << testing::temporaryCopiesOf(path).join(u' ').toStdString();
    EXPECT_EQ(VelmoraPlacedWidgets::load(path).value(), last);
}

TEST(WidgetHost, PlacesResizesAndRemovesWidgetsAndKeepsTheFileCurrent)
{
    test_support::LanguageScope english;
    HostHome home;
    VelmoraMacWidgetExtensionObject extension(SystemClock::shared());
    const VelmoraWidgetHost::Options options = hostOptions(home);
    VelmoraWidgetHost host(extension, SystemClock::shared(), options);
    ASSERT_TRUE(host.start());

    // An unknown name and an unknown size are both refused, and the count of two further down
    // shows that the refusals placed nothing.
    EXPECT_FALSE(host.addWidget(QStringLiteral("noSuchSurface"), QString()));
    EXPECT_FALSE(host.addWidget(QStringLiteral("active-agents"), QStringLiteral("huge")));
    // A surface no widget of the bundle shows.
    EXPECT_FALSE(host.addWidget(QStringLiteral("reset-signal"), QString()));
    ASSERT_TRUE(host.addWidget(QStringLiteral("active-agents"), QStringLiteral("medium")));
    // A widget can be named by its kind as well as by a surface: active-agents above becomes the
    // kind VelmoraHomeDashboard. The empty size leaves the choice to the host, which is small for
    // this kind.
    ASSERT_TRUE(host.addWidget(QStringLiteral("VelmoraHomeBeacon"), QString()));
    ASSERT_EQ(host.placedWidgets().size(), 2);
    // A copy, because its id is still needed after the widget has left the host's list.
    const VelmoraPlacedWidget first = host.placedWidgets().first();
    EXPECT_EQ(first.kind, QStringLiteral("VelmoraHomeDashboard"));
    EXPECT_EQ(host.placedWidgets().at(1).size, QStringLiteral("small"));
    ASSERT_NE(host.window(first.id), nullptr);
    EXPECT_EQ(host.window(first.id)->size(), QSize(364, 170));
    // Before any timeline the widget draws the sample, never an empty window.
    const auto sample = drawnState(host, first.id);
    // Read without waiting in between: the first timeline from an empty store has no tasks and
    // would replace the sample's six.
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->rosterTasks.size(), 6);

    ASSERT_TRUE(host.resizeWidget(first.id, QStringLiteral("large")));
    EXPECT_EQ(host.window(first.id)->size(), QSize(364, 382));
    EXPECT_FALSE(host.resizeWidget(first.id, QStringLiteral("tiny")));
    // Loaded after the refused size, so the file must still say large, as the host's list does.
    auto saved = VelmoraPlacedWidgets::load(options.placementsFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, host.placedWidgets());
    EXPECT_EQ(saved->first().size, QStringLiteral("large"));

    ASSERT_TRUE(host.removeWidget(first.id));
    EXPECT_EQ(host.window(first.id), nullptr);
    saved = VelmoraPlacedWidgets::load(options.placementsFile);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1);
    EXPECT_EQ(saved->first().kind, QStringLiteral("VelmoraHomeBeacon"));

    // A new host shows what the file holds.
    VelmoraWidgetHost again(extension, SystemClock::shared(), options);
    // The first host is still running; the second one takes its list from the file when it starts,
    // with the same ids.
    ASSERT_TRUE(again.start());
    EXPECT_EQ(again.placedWidgets(), *saved);
    EXPECT_NE(again.window(saved->first().id), nullptr);
}

// The context menu a right click on a widget opens, or null.
QMenu* openMenu(VelmoraWidgetHost& host, const QString& id)
{
    QQuickWindow* window = host.window(id);
    if (!window)
        return nullptr;
    const QPointF at(20, 20);
    // The press carries both its place in the window and the matching global one. No release
    // follows, so the press alone has to open the menu.
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMenu* menu = nullptr;
    waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Matched by object name and visibility, so other menus and hidden ones are passed
            // over. Two visible widget menus could not be told apart, so a test closes one before
            // it opens the next.
            if (auto* shown = qobject_cast<QMenu*>(widget); shown && shown->objectName() == QLatin1String("widgetMenu")
                                                            && shown->isVisible())
                menu = shown;
        }
        return menu != nullptr;
    });
    return menu;
}

TEST(WidgetHost, TheContextMenuChangesTheSizeAmongTheOfferedOnesAndRemovesTheWidget)
{
    // The menu texts are compared in English below.
    test_support::LanguageScope english;
    HostHome home;
    VelmoraMacWidgetExtensionObject extension(SystemClock::shared());
    const VelmoraWidgetHost::Options options = hostOptions(home);
    VelmoraWidgetHost host(extension, SystemClock::shared(), options);
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(host.addWidget(QStringLiteral("active-agents"), QStringLiteral("small")));
    const QString id = host.placedWidgets().first().id;

    // The four sizes, the one placed checked, then the removal.
    QMenu* menu = openMenu(host, id);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QStringList checked;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        texts.append(action->text());
        if (action->isChecked())
            checked.append(action->text());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large"),
                                  QStringLiteral("Extra Large"), QStringLiteral("Remove Widget")}));
    EXPECT_EQ(checked, QStringList{QStringLiteral("Small")});

    // Choosing a size gives the widget a window of that size and keeps it in the file.
    menu->actions().at(1)->trigger();
    // Triggering an action from code does not close the menu as a click would. Left open, it could
    // be found again by the next openMenu in place of the new window's menu.
    menu->close();
    ASSERT_NE(host.window(id), nullptr);
    EXPECT_EQ(host.window(id)->size(), QSize(364, 170));
    auto saved = VelmoraPlacedWidgets::load(options.placementsFile);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1);
    EXPECT_EQ(saved->first().size, QStringLiteral("medium"));

    // The new window has a menu of its own, with the new size checked; its removal takes the
    // widget off the desktop and out of the file.
    menu = openMenu(host, id);
    ASSERT_NE(menu, nullptr);
    // The index counts separators too, so it means Medium only while none stands before it. The
    // check mark confirms the choice made in the first menu.
    QAction* medium = menu->actions().at(1);
    EXPECT_TRUE(medium->isChecked());
    QAction* remove = menu->actions().last();
    // Checked before the trigger, so that an action added at the end is not run by mistake.
    ASSERT_EQ(remove->text(), QStringLiteral("Remove Widget"));
    remove->trigger();
    menu->close();
    EXPECT_EQ(host.window(id), nullptr);
    EXPECT_TRUE(host.placedWidgets().isEmpty());
    saved = VelmoraPlacedWidgets::load(options.placementsFile);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isEmpty());
}

TEST(WidgetHost, AChangeOfTheStoreReachesTheWidgetsAndAReloadReadsTheStoreAgain)
{
    test_support::LanguageScope english;
    HostHome home;
    VelmoraMacWidgetExtensionObject extension(SystemClock::shared());
    VelmoraWidgetHost host(extension, SystemClock::shared(), hostOptions(home));
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(host.addWidget(QStringLiteral("active-agents"), QStringLiteral("medium")));
    const QString id = host.placedWidgets().first().id;
    // Nothing published yet: the first timeline is unconfigured and empty.
    ASSERT_TRUE(waitFor([&] {
        // The sample has six tasks, so an empty list proves that a real timeline has arrived.
        // Waiting for it also keeps that first timeline from being the one that reads the task
        // published next.
        const auto state = drawnState(host, id);
        return state && state->rosterTasks.isEmpty();
    }));

    // The application publishes: the watch on the store folder builds a new timeline.
    publish(QStringLiteral("First change"));
    EXPECT_TRUE(waitFor([&] {
        // A view that is missing or still empty counts as not yet, and the title is compared only
        // once there is a first task.
        const auto state = drawnState(host, id);
        return state && !state->rosterTasks.isEmpty() && state->rosterTasks.first().title == QStringLiteral("First change");
    }));

    // An explicit reload reads the store again too.
    publish(QStringLiteral("Second change"));
    host.ReloadAllTimelines();
    EXPECT_TRUE(waitFor([&] {
        // Both publications use the same task id and scope, so the title is what tells the second
        // from the first.
        const auto state = drawnState(host, id);
        return state && !state->rosterTasks.isEmpty() && state->rosterTasks.first().title == QStringLiteral("Second change");
    }));
}

} // namespace
} // namespace velmora
