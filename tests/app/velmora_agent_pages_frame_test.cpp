// The agent pages in the main window's frame, over a coordinator in a temporary home: the provider
// sidebar on the overview, its set-up button opening the agents section, the settings list with
// its search, the "No settings found" card, the general page, the appearance page and the back
// button's hint.

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/app/destinations/velmora_agent_view_models.h"
#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/window/velmora_main_window_style.h"
#include "VelmoraRelay/app/settings/velmora_settings_container_model.h"
#include "VelmoraRelay/claude/claude_status_line_usage.h"
#include "VelmoraRelay/claude/claude_usage_store.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/published_state/velmora_published_state.h"
#include "VelmoraRelay/reset_views/reset_drawing.h"

#include "VelmoraRelay/view_kit/velmora_container_chrome.h"
#include "VelmoraRelay/view_kit/velmora_switch_indicator.h"
#include "VelmoraRelay/view_kit/velmora_weekly_budget_bar_style.h"
#include "VelmoraRelay/provider_usage/additional_usage_store.h"
#include "VelmoraRelay/widgets/velmora_widget_center.h"
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"
#include "VelmoraRelay/work_value/velmora_work_value_plan.h"

#include "agent_pages_test_support.h"
#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"
#include "support/text_fit_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQuickItem>
#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <iostream>
#include <functional>

namespace velmora {
namespace {

using testing::QmlOffscreen;

// The items below `root` whose class is (or derives from) `className`, or whose object name starts
// with `namePrefix`, in tree order.
QList<QQuickItem*> itemsOf(QQuickItem* root, const char* className, const QString& namePrefix = QString())
{
    QList<QQuickItem*> found;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        bool matches = !namePrefix.isEmpty() && item->objectName().startsWith(namePrefix);
        for (const QMetaObject* meta = item->metaObject(); className && !matches && meta; meta = meta->superClass())
            matches = qstrcmp(meta->className(), className) == 0;
        if (matches)
            found << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

// The overview's cards once they are built, and the background their texts are read against.
struct OverviewCards {
    QList<QQuickItem*> cards;
    QColor background;
};

class AgentPagesInTheFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        AdditionalUsageStoreEnvironment environment;
        environment.scheduler = &h.scheduler;
        environment.clock = &h.clock;
        environment.homeDirectory = h.home.path();
        usage = std::make_unique<AdditionalUsageStore>(
            std::make_shared<DefaultsStore>(h.path(QStringLiteral("usage-defaults.json"))), std::nullopt,
            test_support::failingUsageFetch(), std::chrono::seconds(300), environment);
        VelmoraAgentViewModels::setAdditionalUsageStore(usage.get());
    }
    void TearDown() override
    {
        window.reset();
        VelmoraAgentViewModels::setAdditionalUsageStore(nullptr);
    }

    void open() { open(h.make()); }
    void open(RelayViewModel& c)
    {
        QQuickWindow* made =
            makeVelmoraMainWindow(offscreen.engine(), &c, nullptr, nullptr, stores.standard, stores.suite, nullptr);
        window.reset(qobject_cast<VelmoraCanvasWindow*>(made));
        ASSERT_TRUE(window);
        ASSERT_TRUE(offscreen.showWindow(window.get()));
        settle();
    }
    // The overview's cards in a window large enough to show them all, once they are built.
    OverviewCards overviewCards()
    {
        window->resize(1280, 1400);
        settle();
        OverviewCards overview;
        QQuickItem* page = offscreen.find(QStringLiteral("VelmoraOverviewPage"));
        if (!page)
            return overview;
        testing::runEventLoopUntil([&] {
            overview.cards = itemsOf(page, nullptr, QStringLiteral("overview-card-"));
            return !overview.cards.isEmpty();
        });
        settle();
        if (auto* model = page->property("model").value<QObject*>())
            overview.background = velmora_container_chrome::backgroundOver(model->property("canvasColor").value<QColor>());
        return overview;
    }
    VelmoraMacMainWindowView* view() const { return window->findChild<VelmoraMacMainWindowView*>(); }
    QQuickItem* find(const char* name) const
    {
        QQuickItem* item = offscreen.find(QString::fromLatin1(name));
        return item && item->isVisible() ? item : nullptr;
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        offscreen.grab();
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        test_support::clickItem(window.get(), item);
        settle();
    }
    void screenshot(const char* name)
    {
        settle();
        EXPECT_FALSE(offscreen.saveScreenshot(QString::fromLatin1(name)).isEmpty()) << name;
    }

    test_support::MainWindowStores stores;
    testing::CoordinatorHarness h;
    std::unique_ptr<AdditionalUsageStore> usage;
    QmlOffscreen offscreen;
    std::unique_ptr<VelmoraCanvasWindow> window;
};

TEST_F(AgentPagesInTheFrame, FromTheSidebarsInvitationToTheAgentsSectionAndTheSettingsSearch)
{
    open();
    ASSERT_EQ(view()->currentTab(), VelmoraMacWindowTab::overview);
    ASSERT_TRUE(find("VelmoraMainWindowSidebar"));
    ASSERT_TRUE(find("VelmoraProviderSidebar.Empty"));
    // The account page is built: the footer that leads there closes the sidebar.
    EXPECT_TRUE(find("VelmoraAccountFooter"));
    screenshot("frame_overview_sidebar");

    click(find("VelmoraSidebarSetUpAgents"));
    EXPECT_EQ(stores.standard->string(QStringLiteral("macSettingsSection")), QStringLiteral("agents"));
    EXPECT_EQ(view()->currentTab(), VelmoraMacWindowTab::settings);
    EXPECT_EQ(view()->currentSettingsSection(), VelmoraMacSettingsSection::agents);
    ASSERT_TRUE(find("VelmoraMacSettingsSections"));
    EXPECT_FALSE(find("VelmoraAccountFooter"));
    EXPECT_TRUE(find("VelmoraSettingsSection.agents"));
    EXPECT_TRUE(find("VelmoraSettingsSection.general"));
    EXPECT_TRUE(find("AgentIntegrationWidget.claude"));
    EXPECT_EQ(find("VelmoraSettingsPageHeader")->property("text").toString(), QStringLiteral("Agents"));
    EXPECT_FALSE(find("VelmoraSettingsThisComputerNote"));
    QQuickItem* back = find("VelmoraBackFromSettings");
    ASSERT_TRUE(back);
    screenshot("frame_settings_agents");

    // A search for "codex" lists only Agents; one that matches nothing shows the empty card and
    // keeps the stored section.
    view()->setSettingsSearchText(QStringLiteral("codex"));
    settle();
    EXPECT_FALSE(find("VelmoraSettingsSection.general"));
    EXPECT_TRUE(find("VelmoraSettingsSection.agents"));
    EXPECT_TRUE(find("VelmoraSettingsSearchClear"));
    view()->setSettingsSearchText(QStringLiteral("zzzz"));
    settle();
    EXPECT_TRUE(find("VelmoraSettingsNoResults"));
    EXPECT_FALSE(find("AgentIntegrationWidget.claude"));
    EXPECT_EQ(stores.standard->string(QStringLiteral("macSettingsSection")), QStringLiteral("agents"));
    screenshot("frame_settings_no_results");
    click(find("VelmoraSettingsSearchClear"));
    EXPECT_TRUE(view()->settingsSearchText().isEmpty());
    EXPECT_FALSE(find("VelmoraSettingsSearchClear"));
    // One space shows the clear button, although it lists every section.
    view()->setSettingsSearchText(QStringLiteral(" "));
    settle();
    EXPECT_TRUE(find("VelmoraSettingsSearchClear"));
    EXPECT_TRUE(find("VelmoraSettingsSection.general"));
    view()->setSettingsSearchText(QString());
    settle();

    // The list's row stores the section; the general page is in its card.
    click(find("VelmoraSettingsSection.general"));
    EXPECT_EQ(stores.standard->string(QStringLiteral("macSettingsSection")), QStringLiteral("general"));
    EXPECT_TRUE(find("General.Language"));
    EXPECT_EQ(find("VelmoraSettingsPageHeader")->property("text").toString(), QStringLiteral("General"));
    screenshot("frame_settings_general");

    click(find("VelmoraBackFromSettings"));
    EXPECT_EQ(view()->currentTab(), VelmoraMacWindowTab::overview);
    EXPECT_TRUE(find("VelmoraProviderSidebar"));
}

TEST_F(AgentPagesInTheFrame, TheAppearanceSectionStoresAChosenPaletteAndFinishInTheAppGroupSuite)
{
    int reloads = 0;
    const auto previous = VelmoraWidgetCenter::setReloadAllTimelines([&] { ++reloads; });
    open();
    view()->openSettingsSection(QStringLiteral("appearance"));
    settle();
    ASSERT_EQ(view()->currentSettingsSection(), VelmoraMacSettingsSection::appearance);
    EXPECT_EQ(find("VelmoraSettingsPageHeader")->property("text").toString(), QStringLiteral("Appearance"));
    // The page opens on its Background half; the widgets' half is a click away.
    EXPECT_TRUE(find("VelmoraAppearanceAtmosphereCard"));
    EXPECT_FALSE(find("VelmoraAppearanceWidgetHint"));
    click(find("VelmoraAppearanceTab.Widgets"));
    ASSERT_TRUE(find("VelmoraAppearanceWidgetHint"));
    EXPECT_EQ(find("VelmoraAppearanceWidgetHint")->property("text").toString(),
              QStringLiteral("Click a widget in Overview to change its settings."));
    ASSERT_TRUE(find("WidgetColors.WeeklyBudgetPreview"));
    ASSERT_TRUE(find("WidgetAppearance.BarFinishes"));
    screenshot("frame_settings_appearance");

    // Tall enough to show the finish card below the colours without scrolling.
    window->resize(960, 1600);
    settle();
    // (The window's appearance stored the widgets' provider and reloaded them once already.)
    reloads = 0;
    click(find("WidgetColors.Preset.lagoon"));
    click(find("WidgetAppearance.BarFinish.softSatin"));
    EXPECT_EQ(reloads, 2);
    // What the widget host reads when it reloads: the suite's file.
    ASSERT_TRUE(stores.suite->flush());
    DefaultsStore reader(stores.suite->filePath());
    EXPECT_EQ(VelmoraWidgetColorPreferences::load(reader),
              VelmoraWidgetColorPreferences::preset(VelmoraWidgetColorScheme::lagoon));
    EXPECT_EQ(reader.string(velmora_weekly_budget_bar_style::storageKey()), QStringLiteral("softSatin"));
    screenshot("frame_settings_appearance_lagoon_soft_satin");
    VelmoraWidgetCenter::setReloadAllTimelines(previous);
}

bool closeTo(QColor a, QColor b, int tolerance = 10)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(AgentPagesInTheFrame, EverySettingsPageDrawsItsSwitchesAsTheOneSwitchOfTheApplication)
{
    open();
    window->resize(1280, 1600);
    settle();
    int onSwitchesSeen = 0;
    for (const char* section : {"general", "account", "relay", "agents", "notch", "worktrees", "appearance"}) {
        SCOPED_TRACE(section);
        view()->openSettingsSection(QString::fromLatin1(section));
        settle();
        const QImage image = offscreen.grab();
        for (QQuickItem* control : itemsOf(window->contentItem(), "QQuickSwitch")) {
            if (!control->isVisible())
                continue;
            const std::string name = control->objectName().toStdString();
            auto* indicator = qobject_cast<VelmoraSwitchIndicator*>(control->property("indicator").value<QQuickItem*>());
            ASSERT_NE(indicator, nullptr) << name << " is not drawn with the application's switch";
            if (!control->isEnabled())
                continue;
            // A point of the track that the knob leaves free shows the on or off track colour.
            const bool on = control->property("checked").toBool();
            const VelmoraSwitchGeometry geometry = switchGeometry(indicator->size(), indicator->position());
            const QPointF spot(on ? geometry.track.left() + 6 : geometry.track.right() - 6, geometry.track.center().y());
            const QPoint pixel = (indicator->mapToScene(spot) * window->devicePixelRatio()).toPoint();
            if (!image.rect().contains(pixel))
                continue;
            EXPECT_TRUE(closeTo(image.pixelColor(pixel), VelmoraSwitchIndicator::trackColor(on, true)))
                << name << (on ? " (on)" : " (off)") << " shows " << image.pixelColor(pixel).name().toStdString();
            onSwitchesSeen += on ? 1 : 0;
        }
        // Every text of the notch page reads well on what lies behind it; the drawings of a
        // phone's screens (their wallpaper is a picture) are left out.
        if (qstrcmp(section, "notch") == 0) {
            QQuickItem* card = find("VelmoraNotchSettingsCard");
            ASSERT_NE(card, nullptr);
            QStringList faults;
            for (const QString& fault : testing::textsBelowContrast(card->parentItem(), VelmoraMainWindowStyle().canvas()))
                if (!fault.contains(u"duoOuterDevice") && !fault.contains(u"duoInnerDevice") && !fault.contains(u"duoDevice"))
                    faults << fault;
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        }
        screenshot((QStringLiteral("frame_settings_switches_") + QString::fromLatin1(section)).toLatin1().constData());
    }
    EXPECT_GE(onSwitchesSeen, 1) << "no switch that is on was seen";
}

// What is wrong with the texts of `cards`: a text leaving its card or drawn over another, cut
// where its rule does not cut it, broken inside a word, or below 4.5:1 against its card. One line
// per fault.
QStringList cardTextFaults(const OverviewCards& overview)
{
    QStringList faults;
    for (QQuickItem* card : overview.cards) {
        for (const QString& fault : testing::textsOutside(card) + testing::overlappingTexts(card))
            faults << card->objectName() + QStringLiteral(": ") + fault;
        for (const QString& cut : testing::elidedTexts(card))
            faults << card->objectName() + QStringLiteral(": ") + cut;
        for (const QString& broken : testing::wordsWiderThanTheirLine(card))
            faults << card->objectName() + QStringLiteral(": ") + broken;
        for (const QString& fault : testing::textsBelowContrast(card, overview.background))
            faults << card->objectName() + QStringLiteral(": ") + fault;
    }
    return faults;
}

// The texts below `overview`'s cards that their view cuts at their end by its rule, as
// "card: text".
QStringList ruleCuts(const OverviewCards& overview)
{
    QStringList cuts;
    for (QQuickItem* card : overview.cards)
        for (QQuickItem* text : testing::visibleTexts(card))
            if (text->property("cutsAtEnd").toBool() || text->property("truncated").toBool())
                cuts << card->objectName() + QStringLiteral(": ") + text->property("text").toString();
    return cuts;
}

// The texts the cards show, each once.
QStringList cardTexts(const OverviewCards& overview)
{
    QStringList shown;
    for (QQuickItem* card : overview.cards)
        for (QQuickItem* text : testing::visibleTexts(card))
            shown << text->property("text").toString();
    shown.removeDuplicates();
    return shown;
}

// The overview's cards in each language of the program: the language is chosen before the window
// is made, and every text the tests look for is the chosen language's.
class AgentPagesInEachLanguage : public AgentPagesInTheFrame, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        AgentPagesInTheFrame::SetUp();
        ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QString::fromLatin1(GetParam())));
    }
    // The screenshot's name with the language's code.
    void screenshotInLanguage(const char* name)
    {
        screenshot((QString::fromLatin1(name) + u'_' + QString::fromLatin1(GetParam())).toLatin1().constData());
    }
};

INSTANTIATE_TEST_SUITE_P(Languages, AgentPagesInEachLanguage,
                         ::testing::Values("en", "zh-Hans", "ja", "ko", "th", "vi"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(u'-').toStdString();
                         });

// What the cards' usage views say while their usage cannot be drawn: each status label and
// message, as "card: status / message".
QStringList unavailableUsage(const OverviewCards& overview)
{
    QStringList said;
    for (QQuickItem* card : overview.cards)
        for (QQuickItem* view : itemsOf(card, nullptr, QStringLiteral("usageUnavailableView"))) {
            const QList<QQuickItem*> status = itemsOf(view, nullptr, QStringLiteral("usageUnavailableStatus"));
            const QList<QQuickItem*> message = itemsOf(view, nullptr, QStringLiteral("usageUnavailableMessage"));
            if (view->isVisible() && status.size() == 1 && message.size() == 1)
                said << card->objectName() + QStringLiteral(": ") + status[0]->property("text").toString()
                            + QStringLiteral(" / ") + message[0]->property("text").toString();
        }
    return said;
}

// The lines the pacing guidance card draws on its canvas.
QStringList pacingGuidanceLines(const OverviewCards& overview)
{
    QStringList lines;
    for (QQuickItem* card : overview.cards)
        for (QQuickItem* canvas : itemsOf(card, nullptr, QStringLiteral("resetGuidanceCanvas")))
            for (const ResetText& text : canvas->property("drawing").value<ResetDrawing>().all<ResetText>())
                lines << text.text;
    return lines;
}

// Without agents the overview previews the sample: in each language no card waits for data, and
// every text of every card stays inside its card, whole, clear of the others and readable.
TEST_P(AgentPagesInEachLanguage, WithoutAgentsTheCardsPreviewTheSampleAndTheirTextsFitAndReadWell)
{
    open();
    ASSERT_TRUE(find("VelmoraProviderSidebar.Empty")) << "the sidebar says it previews sample data";
    const OverviewCards overview = overviewCards();
    ASSERT_FALSE(overview.cards.isEmpty());
    QStringList faults;
    for (QQuickItem* card : overview.cards) {
        for (QQuickItem* text : testing::visibleTexts(card)) {
            const QString shown = text->property("text").toString();
            if (shown == localizedText(u"UNAVAILABLE") || shown == localizedText(u"Waiting for Mac")
                || shown == localizedText(u"Waiting for your Mac"))
                faults << card->objectName() + QStringLiteral(" waits for data: ") + shown;
        }
    }
    faults << cardTextFaults(overview);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    screenshotInLanguage("frame_overview_sample_cards");
}

// Codex connected and Claude switched on, neither with usage, credits or a reset announcement
// yet: every card says it waits or has nothing, and says so inside its card; the usage cards say
// what Codex's usage says (its message, on the one line its rule cuts at the end where it is too
// wide), not that they wait for this computer.
TEST_P(AgentPagesInEachLanguage, WithAgentsThatReportedNothingYetTheWaitingCardsFitAndReadWell)
{
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    QDir().mkpath(h.claudeHome());
    // A plan chosen for Codex: the work value waits for its usage.
    ASSERT_TRUE(stores.suite->set(velmora_work_value_keys::plansKey(), QStringLiteral(R"({"codex":"codexPro200"})")));
    RelayViewModel& c = testing::connectedCoordinator(h);
    open(c);
    EXPECT_FALSE(find("VelmoraProviderSidebar.Empty")) << "no sample is previewed";
    const OverviewCards overview = overviewCards();
    ASSERT_FALSE(overview.cards.isEmpty());
    const QStringList shown = cardTexts(overview);
    for (const QString& waiting : {localizedText(u"UNAVAILABLE"), localizedText(u"Waiting for your Mac"), localizedText(u"Waiting for usage")})
        EXPECT_TRUE(shown.contains(waiting)) << waiting.toStdString() << " not among " << shown.join(u" | ").toStdString();
    const std::optional<QString> codexMessage = c.usageSnapshot(AgentProvider::codex).message;
    ASSERT_TRUE(codexMessage.has_value());
    const QStringList usageCards = unavailableUsage(overview);
    ASSERT_FALSE(usageCards.isEmpty());
    for (const QString& said : usageCards)
        EXPECT_TRUE(said.endsWith(localizedText(u"UNAVAILABLE") + QStringLiteral(" / ") + localizedText(*codexMessage)))
            << said.toStdString();
    const QStringList faults = cardTextFaults(overview);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    // Every other waiting text is whole (the credit expiry's status line among them), but the work
    // value's headline, too wide for a small card even at its least size.
    QStringList cuts = ruleCuts(overview);
    cuts.removeAll(QStringLiteral("overview-card-work-value: ") + localizedText(u"Waiting for usage"));
    cuts.removeIf([&](const QString& cut) { return cut.endsWith(QStringLiteral(": ") + localizedText(*codexMessage)); });
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(u'\n').toStdString();
    screenshotInLanguage("frame_overview_waiting_cards");
}

// Claude switched on and its status line reporting no allowance window: with Claude chosen, the
// sidebar's status text says what Claude reported, whole, on the lines it needs inside the
// sidebar; the usage cards show Claude's state and what it reported, Pacing Guidance says it is
// for Codex only, and the cards' texts stay inside their cards. With Codex chosen again the cards
// show Codex's usage and Pacing Guidance asks for Codex.
TEST_F(AgentPagesInTheFrame, WithClaudeReportingNoWindowsTheSidebarSaysItWhole)
{
    h.defaults->set(QStringLiteral("claudeProviderEnabled"), true);
    QDir().mkpath(h.claudeHome());
    testing::writeFile(h.claudeHome() + QStringLiteral("/settings.json"), "{}\n");
    RelayViewModel& c = testing::connectedCoordinator(h);
    ASSERT_TRUE(c.agentActivity().installHooks(h.claudeHome(), AgentActivityIntegration::claude));
    c.applyClaudeHomeChoice(QUrl::fromLocalFile(h.claudeHome()));
    ASSERT_NE(h.claude, nullptr);
    ASSERT_EQ(h.claude->starts.size(), 1);
    testing::fromWorker([&] { h.claude->starts[0].completion(qsizetype(0)); });
    testing::deliverQueued();
    ASSERT_TRUE(h.claude->onUsage);
    const ClaudeStatusLineUsage noWindows{{}, h.clock.now(), ClaudeStatusLineUsage::Source::statusLine};
    testing::fromWorker([&] { h.claude->onUsage(noWindows); });
    testing::deliverQueued();
    const QString reported = ClaudeUsageStore::noWindowsReason();
    ASSERT_EQ(c.claudeUsageStore().state(), ClaudeUsageStore::State::unavailable(reported));
    open(c);
    view()->setSelectedProviderRawValue(QStringLiteral("claude"));
    const OverviewCards overview = overviewCards();
    ASSERT_FALSE(overview.cards.isEmpty());
    const QStringList faults = cardTextFaults(overview);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    const QString claudeSays = localizedText(u"UNAVAILABLE") + QStringLiteral(" / ") + localizedText(reported);
    const QStringList claudeCards = unavailableUsage(overview);
    ASSERT_FALSE(claudeCards.isEmpty());
    for (const QString& said : claudeCards)
        EXPECT_TRUE(said.endsWith(claudeSays)) << said.toStdString();
    EXPECT_EQ(pacingGuidanceLines(overview).join(u" | ").toStdString(), localizedText(u"Codex only").toStdString());

    QQuickItem* sidebar = find("VelmoraProviderSidebar");
    ASSERT_NE(sidebar, nullptr);
    QQuickItem* status = find("ProviderSidebar.Status.claude");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), reported);
    const QStringList sidebarFaults = testing::textsOutside(sidebar) + testing::elidedTexts(sidebar)
                                + testing::wordsWiderThanTheirLine(sidebar) + testing::overlappingTexts(sidebar);
    EXPECT_TRUE(sidebarFaults.isEmpty()) << sidebarFaults.join(u'\n').toStdString();
    screenshot("frame_overview_claude_without_windows");

    // Codex again: the same cards say what Codex's usage says, and still fit.
    view()->setSelectedProviderRawValue(QStringLiteral("codex"));
    const OverviewCards codex = overviewCards();
    const QStringList codexFaults = cardTextFaults(codex);
    EXPECT_TRUE(codexFaults.isEmpty()) << codexFaults.join(u'\n').toStdString();
    const CodexUsageSnapshot codexUsage = c.usageSnapshot(AgentProvider::codex);
    ASSERT_TRUE(codexUsage.message.has_value());
    const QStringList codexCards = unavailableUsage(codex);
    EXPECT_EQ(codexCards.size(), claudeCards.size()) << codexCards.join(u'\n').toStdString();
    for (const QString& said : codexCards)
        EXPECT_TRUE(said.endsWith(localizedText(u"UNAVAILABLE") + QStringLiteral(" / ") + localizedText(*codexUsage.message)))
            << said.toStdString();
    EXPECT_EQ(pacingGuidanceLines(codex).join(u" | ").toStdString(), localizedText(u"Connect Codex").toStdString());
    screenshot("frame_overview_codex_after_claude");
}

TEST_F(AgentPagesInTheFrame, WhileTheOverviewIsCustomisedACardsControlsLeaveItsTextsClear)
{
    open();
    window->resize(1280, 1400);
    settle();
    QQuickItem* page = offscreen.find(QStringLiteral("VelmoraOverviewPage"));
    ASSERT_NE(page, nullptr);
    auto* model = page->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(model, "beginCustomization"));
    QList<QQuickItem*> cards;
    ASSERT_TRUE(testing::runEventLoopUntil([&] {
        cards = itemsOf(page, nullptr, QStringLiteral("overview-card-"));
        return !cards.isEmpty() && find("VelmoraOverviewRemove-weekly-usage");
    }));
    settle();
    QStringList faults;
    int controlsSeen = 0;
    for (QQuickItem* card : cards) {
        const QString surface = card->objectName().mid(QStringLiteral("overview-card-").size());
        QStringList controls{QStringLiteral("VelmoraOverviewRemove-") + surface};
        for (const QString& name : controls) {
            QQuickItem* control = offscreen.find(name);
            if (!control || !control->isVisible())
                continue;
            // The painted chrome of the control (a disc), not its larger hit area.
            QQuickItem* chrome = nullptr;
            for (QQuickItem* child : control->childItems())
                if (child->objectName() == u"VelmoraOverviewRemoveChrome")
                    chrome = child;
            ASSERT_NE(chrome, nullptr) << name.toStdString();
            ++controlsSeen;
            for (const QString& fault : testing::textsUnder(card, chrome, true))
                faults << card->objectName() + QStringLiteral(": ") + fault;
        }
    }
    EXPECT_GE(controlsSeen, 10);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    screenshot("frame_overview_customised_cards");
}

TEST_F(AgentPagesInTheFrame, TheSettingsSearchFieldsPlaceholderReadsWellOnItsField)
{
    open();
    view()->openSettingsSection(QStringLiteral("general"));
    settle();
    QQuickItem* search = find("VelmoraSettingsSearch");
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->property("text").toString().isEmpty()) << "the placeholder shows only in an empty field";
    // The field's frame (its parent's parent) holds the fill the placeholder is read against.
    QQuickItem* frame = search->parentItem()->parentItem();
    const QStringList texts = [&] {
        QStringList shown;
        for (QQuickItem* text : testing::visibleTexts(frame))
            shown << text->property("text").toString();
        return shown;
    }();
    ASSERT_TRUE(texts.contains(search->property("placeholderText").toString())) << texts.join(u", ").toStdString();
    const QStringList faults = testing::textsBelowContrast(frame, VelmoraMainWindowStyle().canvas());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(AgentPagesInTheFrame, TheCleanUpSidebarsHeaderButtonsFitTheColumnAndTakeAClickOnTheirCentre)
{
    open();
    window->resize(1280, 900);
    view()->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    view()->setViduzaSectionRawValue(QStringLiteral("worktrees"));
    settle();
    QQuickItem* column = find("VelmoraTidewardenSidebar");
    ASSERT_NE(column, nullptr);
    ASSERT_TRUE(testing::runEventLoopUntil([&] { return find("TidewardenScanLocalRepositories") != nullptr; }));
    settle();
    const QRectF inside = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
    for (const char* name : {"TidewardenBackToOverview", "TidewardenOpenStorageOverview", "TidewardenToggleRepositorySearch",
                             "TidewardenAddRepository", "TidewardenScanLocalRepositories", "TidewardenHideSidebar"}) {
        QQuickItem* button = find(name);
        if (!button)
            continue;
        const QRectF frame = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_TRUE(inside.contains(frame)) << name << " spans " << frame.left() << ".." << frame.right()
                                            << " of a column ending at " << inside.right();
    }
    const QStringList outside = testing::textsOutside(column);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    screenshot("frame_cleanup_sidebar");
    // A click on the centre of the hide button hides the sidebar.
    click(find("TidewardenHideSidebar"));
    EXPECT_TRUE(testing::runEventLoopUntil([&] { return find("TidewardenRepositorySidebar") == nullptr; }));
}

TEST(SettingsContainer, PageFramesAndTheBackButtonsPageTitle)
{
    using velmora_settings_container::pageFrame;
    using velmora_settings_container::returnTabTitle;
    using S = VelmoraMacSettingsSection;
    EXPECT_EQ(pageFrame(S::general), (velmora_settings_container::PageFrame{456, 32}));
    EXPECT_EQ(pageFrame(S::account), (velmora_settings_container::PageFrame{424, 16}));
    EXPECT_EQ(pageFrame(S::worktrees), (velmora_settings_container::PageFrame{424, 16}));
    for (const S section : {S::relay, S::agents, S::notch, S::appearance})
        EXPECT_EQ(pageFrame(section), (velmora_settings_container::PageFrame{456, 0}));
    test_support::MainWindowStores stores;
    EXPECT_EQ(returnTabTitle(VelmoraMacWindowTab::tidewarden, QStringLiteral("tidewarden")), QStringLiteral("Tidewarden"));
    EXPECT_EQ(returnTabTitle(VelmoraMacWindowTab::tidewarden, QStringLiteral("viduza")), QStringLiteral("Viduza"));
    EXPECT_EQ(returnTabTitle(VelmoraMacWindowTab::tidewarden, QStringLiteral("Tidewarden")), QStringLiteral("Viduza"));
    EXPECT_EQ(returnTabTitle(VelmoraMacWindowTab::surfaces, QString()), QStringLiteral("Surfaces"));
}

TEST(SettingsContainer, TheBackHintNamesTheRecordedPageAndTheNoteFollowsTheShownComputer)
{
    test_support::MainWindowStores stores;
    auto view = test_support::makeView(stores);
    VelmoraSettingsContainerModel container;
    container.setView(view.get());
    // No recorded page (or settings): the overview.
    EXPECT_EQ(container.backHint(), QStringLiteral("Returns to Overview"));
    view->setSelectedTabRawValue(QStringLiteral("tidewarden"));
    view->setWorktreeToolNameRawValue(QStringLiteral("tidewarden"));
    view->setSelectedTabRawValue(QStringLiteral("settings"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->settingsReturnTabRawValue(), QStringLiteral("tidewarden"));
    EXPECT_EQ(container.backHint(), QStringLiteral("Returns to Tidewarden"));
    view->setWorktreeToolNameRawValue(QStringLiteral("viduza"));
    EXPECT_EQ(container.backHint(), QStringLiteral("Returns to Viduza"));
    EXPECT_FALSE(container.showsThisComputerNote());
    container.setShownComputerID(QStringLiteral("computer-2"));
    EXPECT_TRUE(container.showsThisComputerNote());
    EXPECT_EQ(container.thisComputerNote(), QStringLiteral("Settings for This Computer"));
    container.setShownComputerID(QStringLiteral("this-mac"));
    EXPECT_FALSE(container.showsThisComputerNote());
}

} // namespace
} // namespace velmora
