// The first-run onboarding: its stored step and the seeding of a new installation, the moves of its
// three buttons, what each step shows, and the onboarding laid over the real main window (the
// window's content disabled and its backgrounds paused while it shows, the theme picker of the
// first step storing the user's appearance, the provider form on the last step, the sample overview
// in the widget colours step's preview, cut to its rounded rectangle).

#include "VelmoraRelay/app/window/velmora_canvas_window.h"
#include "VelmoraRelay/app/destinations/velmora_agent_view_models.h"
#include "VelmoraRelay/app/window/velmora_mac_main_window_view.h"
#include "VelmoraRelay/app/window/velmora_main_window_factory.h"
#include "VelmoraRelay/app/onboarding/velmora_onboarding_presentation.h"
#include "VelmoraRelay/app/onboarding/velmora_onboarding_state.h"
#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_theme_picker_model.h"
#include "VelmoraRelay/atmosphere/velmora_theme_thumbnail.h"
#include "VelmoraRelay/view_kit/velmora_environment.h"
#include "VelmoraRelay/overview/velmora_overview_page.h"
#include "VelmoraRelay/overview/velmora_overview_surface_layout.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/process_heap.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include "agent_pages_test_support.h"
#include "coordinator/coordinator_fixture.h"
#include "main_window_test_support.h"
#include "support/event_loop_wait.h"
#include "support/qml_offscreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QTemporaryDir>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace velmora;
using namespace velmora::velmora_onboarding;
using velmora::testing::QmlOffscreen;
using velmora::testing::runEventLoopUntil;

namespace {

using S = VelmoraOnboardingState;

// The resident size of the main heap (glibc's main arena), from the process's memory map.
qint64 heapResidentKilobytes()
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    bool inHeap = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.isEmpty() && (std::isxdigit(static_cast<unsigned char>(line.at(0))) != 0) && line.contains('-'))
            inHeap = line.endsWith("[heap]");
        else if (inHeap && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The first step's picker shows the Holographic Weave's card, which starts the web engine; the web
// engine refuses to start its sandbox as root (the tests run as root here) and reads this before the
// application object exists.
const bool kSandboxOffForRoot = [] {
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

struct TempDefaults {
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
};

// The built-in shader effects, offered by the theme picker, for the life of the object.
struct InstalledShaderLibrary {
    InstalledShaderLibrary() { installShaderThemeLibrary(); }
    ~InstalledShaderLibrary() { AtmosphereThemeLibrary::install(nullptr); }
};

// The family → effect map of a stored shader library profile.
QJsonObject storedVariants(const DefaultsStore& store)
{
    const QString text = store.string(QStringLiteral("shaderLibraryProfileV1")).value_or(QString());
    return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("selectedVariants")).toObject();
}

// Hands out one small picture for any name and counts how often it is asked for.
class CountingImageProvider final : public QQuickImageProvider {
public:
    CountingImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }
    QImage requestImage(const QString&, QSize* size, const QSize&) override
    {
        ++requests;
        QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        if (size)
            *size = image.size();
        return image;
    }
    std::atomic<int> requests{0};
};

} // namespace

TEST(OnboardingState, ReadsItsFiveRawValuesExactlyAndEverythingElseAsExisting)
{
    const struct {
        S state;
        const char* raw;
        bool needs;
        int step;
        S next;
    } cases[] = {
        {S::shader, "shader", true, 1, S::widgets},
        {S::widgets, "widgets", true, 2, S::connection},
        {S::connection, "connection", true, 3, S::complete},
        {S::complete, "complete", false, 1, S::complete},
        {S::existing, "existing", false, 1, S::complete},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.state), QString::fromLatin1(c.raw));
        EXPECT_EQ(stateFromRaw(QString::fromLatin1(c.raw)), c.state) << c.raw;
        EXPECT_EQ(needsPresentation(c.state), c.needs) << c.raw;
        EXPECT_EQ(stepNumber(c.state), c.step) << c.raw;
        EXPECT_EQ(nextStep(c.state), c.next) << c.raw;
    }
    for (const std::optional<QString>& unreadable :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("Shader")),
          std::optional<QString>(QStringLiteral(" shader")), std::optional<QString>(QStringLiteral("done"))})
        EXPECT_EQ(stateFromRaw(unreadable), S::existing) << unreadable.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(storageKey(), QStringLiteral("appearanceOnboarding.v1"));
}

TEST(OnboardingState, SeedsOnlyACleanInstallationAndNeverOverwritesAStoredValue)
{
    const struct {
        const char* name;
        QStringList launchKeys;
        bool signIn;
        const char* stored;
    } cases[] = {
        {"a clean installation", {}, false, "shader"},
        {"only the platform's own keys", {QStringLiteral("NSWindow Frame main"), QStringLiteral("AppleLanguages")}, false,
         "shader"},
        {"an earlier setting of the window", {QStringLiteral("macWindowTab")}, false, "existing"},
        {"a key that only contains the prefix", {QStringLiteral("xNSfoo")}, false, "existing"},
        {"a lower-case prefix is not the platform's", {QStringLiteral("nsWindow")}, false, "existing"},
        {"a stored sign-in", {}, true, "existing"},
        {"the platform's keys and a stored sign-in", {QStringLiteral("AppleLanguages")}, true, "existing"},
    };
    for (const auto& c : cases) {
        TempDefaults defaults;
        seedForInstall(*defaults.store, c.launchKeys, c.signIn);
        EXPECT_EQ(defaults.store->string(storageKey()), QString::fromLatin1(c.stored)) << c.name;
    }

    // A value already under the key stays, whatever it is.
    TempDefaults unreadable;
    ASSERT_TRUE(unreadable.store->set(storageKey(), QStringLiteral("finished?")));
    seedForInstall(*unreadable.store, {}, false);
    EXPECT_EQ(unreadable.store->string(storageKey()), QStringLiteral("finished?"));
    EXPECT_EQ(stateFromRaw(unreadable.store->string(storageKey())), S::existing);

    TempDefaults notText;
    ASSERT_TRUE(notText.store->set(storageKey(), true));
    seedForInstall(*notText.store, {}, false);
    EXPECT_EQ(notText.store->boolean(storageKey()), true);
    EXPECT_EQ(stateFromRaw(notText.store->string(storageKey())), S::existing);
    // The onboarding's own key among the launch keys does not make the installation an old one.
    TempDefaults own;
    seedForInstall(*own.store, {storageKey()}, false);
    EXPECT_EQ(own.store->string(storageKey()), QStringLiteral("shader"));
}

TEST(OnboardingPresentation, TheButtonsMoveTheStoredStepAndOnlyThePrimaryOneOpensSetup)
{
    enum class Button { back, skip, primary };
    const struct {
        const char* name;
        S from;
        Button button;
        bool collects;
        bool content;
        S to;
        int setupOpened;
    } cases[] = {
        {"Skip on step 1", S::shader, Button::skip, true, true, S::widgets, 0},
        {"Continue on step 1", S::shader, Button::primary, true, true, S::widgets, 0},
        {"Skip on step 2", S::widgets, Button::skip, true, true, S::connection, 0},
        {"Continue on step 2", S::widgets, Button::primary, true, true, S::connection, 0},
        {"Back on step 2", S::widgets, Button::back, true, true, S::shader, 0},
        {"Back on step 3", S::connection, Button::back, true, true, S::widgets, 0},
        {"Set up later", S::connection, Button::skip, false, false, S::complete, 0},
        {"Get started with the form here", S::connection, Button::primary, true, true, S::complete, 0},
        {"Open Agents without the form", S::connection, Button::primary, true, false, S::complete, 1},
        {"Open account setup", S::connection, Button::primary, false, true, S::complete, 1},
    };
    for (const auto& c : cases) {
        TempDefaults defaults;
        ASSERT_TRUE(defaults.store->set(storageKey(), rawValue(c.from)));
        VelmoraOnboardingPresentation presentation;
        presentation.setDefaults(defaults.store);
        presentation.setCollectsProviders(c.collects);
        presentation.setHasSetupContent(c.content);
        int opened = 0;
        S storedWhenOpened = S::existing;
        presentation.setOpenSetup([&] {
            ++opened;
            storedWhenOpened = presentation.state();
        });
        switch (c.button) {
        case Button::back:
            presentation.goBack();
            break;
        case Button::skip:
            presentation.skip();
            break;
        case Button::primary:
            presentation.advance();
            break;
        }
        EXPECT_EQ(defaults.store->string(storageKey()), rawValue(c.to)) << c.name;
        EXPECT_EQ(opened, c.setupOpened) << c.name;
        // Setup opens after the onboarding is stored as complete.
        if (c.setupOpened) {
            EXPECT_EQ(storedWhenOpened, S::complete) << c.name;
        }
    }
}

TEST(OnboardingPresentation, EachStepNamesItselfAndItsButtons)
{
    const struct {
        S state;
        bool collects;
        bool content;
        const char* title;
        const char* counter;
        bool back;
        const char* skip;
        const char* primary;
        bool embeds;
        bool explains;
        const char* symbol;
    } cases[] = {
        {S::shader, true, true, "Choose your shader", "Step 1 of 3", false, "Skip", "Continue", false, false, ""},
        {S::widgets, true, true, "Choose widget colours", "Step 2 of 3", true, "Skip", "Continue", false, false, ""},
        {S::connection, true, true, "Set up your providers", "Step 3 of 3", true, "Set up later", "Get started", true,
         false, ""},
        {S::connection, true, false, "Set up your providers", "Step 3 of 3", true, "Set up later", "Open Agents", false,
         true, "terminal"},
        {S::connection, false, true, "Connect your computer", "Step 3 of 3", true, "Set up later", "Open account setup",
         false, true, "laptopcomputer.and.iphone"},
    };
    test_support::MainWindowStores stores;
    for (const auto& c : cases) {
        ASSERT_TRUE(stores.standard->set(storageKey(), rawValue(c.state)));
        VelmoraOnboardingPresentation presentation;
        presentation.setDefaults(stores.standard);
        presentation.setCollectsProviders(c.collects);
        presentation.setHasSetupContent(c.content);
        const std::string name = rawValue(c.state).toStdString() + (c.collects ? " collecting" : "") +
                                 (c.content ? " with the form" : "");
        EXPECT_EQ(presentation.welcomeText(), QStringLiteral("Welcome to Velmora")) << name;
        EXPECT_EQ(presentation.titleText(), QString::fromLatin1(c.title)) << name;
        EXPECT_EQ(presentation.stepCounterText(), QString::fromLatin1(c.counter)) << name;
        EXPECT_EQ(presentation.showsBack(), c.back) << name;
        EXPECT_EQ(presentation.skipTitle(), QString::fromLatin1(c.skip)) << name;
        EXPECT_EQ(presentation.continueTitle(), QString::fromLatin1(c.primary)) << name;
        EXPECT_EQ(presentation.embedsSetup(), c.embeds) << name;
        EXPECT_EQ(presentation.showsConnectionExplanation(), c.explains) << name;
        if (c.explains) {
            EXPECT_EQ(presentation.connectionSymbol(), QString::fromLatin1(c.symbol)) << name;
        }
        // Only the widget colours step is a fixed, wider card.
        EXPECT_EQ(presentation.stepScrolls(), c.state != S::widgets) << name;
        EXPECT_EQ(presentation.stepCardMaximumWidth(), c.state == S::widgets ? 696 : 456) << name;
        EXPECT_EQ(presentation.stepCardSpacing(), c.state == S::widgets ? 8 : 20) << name;
    }
    // The step counter follows the chosen language.
    ASSERT_TRUE(stores.standard->set(QStringLiteral("appLanguage"), QStringLiteral("ja")));
    ASSERT_TRUE(stores.standard->set(storageKey(), rawValue(S::widgets)));
    VelmoraOnboardingPresentation japanese;
    japanese.setDefaults(stores.standard);
    EXPECT_EQ(japanese.stepCounterText(), QStringLiteral("ステップ 2/3"));
    EXPECT_EQ(japanese.titleText(), QStringLiteral("ウィジェットの色を選択"));
}

TEST(OnboardingPresentation, CoversTheContentAndDecidesWhatMayAnimate)
{
    TempDefaults defaults;
    VelmoraOnboardingPresentation presentation;
    presentation.setDefaults(defaults.store);
    // Until seeded the state reads as existing: nothing is covered, the incoming value passes.
    EXPECT_FALSE(presentation.needsPresentation());
    EXPECT_FALSE(presentation.contentActivityOverride().isValid());
    presentation.setIncomingActivityOverride(true);
    EXPECT_EQ(presentation.contentActivityOverride(), QVariant(true));

    int changes = 0;
    QObject::connect(&presentation, &VelmoraOnboardingPresentation::stateChanged, [&] { ++changes; });
    ASSERT_TRUE(defaults.store->set(storageKey(), QStringLiteral("shader")));
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(presentation.needsPresentation());
    EXPECT_FALSE(presentation.contentEnabled());
    EXPECT_EQ(presentation.contentActivityOverride(), QVariant(false));

    const struct {
        const char* name;
        bool visible;
        QVariant incoming;
        bool applicationActive;
        bool animates;
    } cases[] = {
        {"not on screen", false, QVariant(true), true, false},
        {"an incoming true runs regardless of the application", true, QVariant(true), false, true},
        {"an incoming false pauses", true, QVariant(false), true, false},
        {"none: the active application runs", true, QVariant(), true, true},
        {"none: an inactive application pauses", true, QVariant(), false, false},
    };
    for (const auto& c : cases) {
        presentation.setScreenVisible(c.visible);
        presentation.setIncomingActivityOverride(c.incoming);
        presentation.setApplicationActive(c.applicationActive);
        EXPECT_EQ(presentation.screenActivityOverride(), c.animates) << c.name;
    }

    ASSERT_TRUE(defaults.store->set(storageKey(), QStringLiteral("complete")));
    presentation.setIncomingActivityOverride(QVariant());
    EXPECT_TRUE(presentation.contentEnabled());
    EXPECT_FALSE(presentation.contentActivityOverride().isValid());
}

TEST(OnboardingPresentation, DrawsTheStoredAppearanceWithinItsLimitsAndSizesThePreview)
{
    TempDefaults defaults;
    VelmoraOnboardingPresentation presentation;
    presentation.setDefaults(defaults.store);
    EXPECT_EQ(presentation.backgroundStyle(), QStringLiteral("customAurora"));
    EXPECT_TRUE(presentation.backgroundAnimated());
    EXPECT_EQ(presentation.backgroundVeilIntensity(), 1.0);
    EXPECT_EQ(presentation.shaderLibraryProfileText(), QStringLiteral("{}"));

    const struct {
        double stored;
        double drawn;
    } veils[] = {{3, 1}, {-2, 0}, {0.4, 0.4}};
    for (const auto& v : veils) {
        ASSERT_TRUE(defaults.store->set(QStringLiteral("veilIntensity"), v.stored));
        EXPECT_DOUBLE_EQ(presentation.backgroundVeilIntensity(), v.drawn) << v.stored;
    }
    for (const char* shown : {"polarVeil", "noSuchStyle"}) {
        ASSERT_TRUE(defaults.store->set(QStringLiteral("atmosphereStyle"), QString::fromLatin1(shown)));
        EXPECT_EQ(presentation.backgroundStyle(), QStringLiteral("customAurora")) << shown;
    }

    EXPECT_DOUBLE_EQ(VelmoraOnboardingPresentation::previewWidth(100), 486);
    EXPECT_NEAR(VelmoraOnboardingPresentation::previewScale(100), 486.0 / 912.0, 1e-9);
    EXPECT_NEAR(VelmoraOnboardingPresentation::previewPageHeight(100), 780 / (486.0 / 912.0), 1e-9);
    EXPECT_DOUBLE_EQ(VelmoraOnboardingPresentation::previewCardSide(486), 100);
    // The preview's overview shows the active agents large.
    const VelmoraOverviewSurfaceLayout layout =
        VelmoraOverviewSurfaceLayout::fromEncodedString(presentation.previewLayoutRawValue());
    EXPECT_TRUE(layout.hasSpan(VelmoraOverviewSpan::large, VelmoraSurfaceID::activeAgents));
}

// The first step's picker keeps its choices in the user's own appearance settings through the
// presentation: each choice is stored under the appearance keys at once, the variant left behind
// is remembered, and the background above the step draws the stored choice.
TEST(OnboardingPresentation, ThePickersChoicesAreTheStoredAppearanceTheBackgroundDraws)
{
    InstalledShaderLibrary library;
    TempDefaults defaults;
    VelmoraOnboardingPresentation presentation;
    presentation.setDefaults(defaults.store);
    VelmoraAtmosphereThemePickerModel picker;
    picker.setSettings(&presentation);
    picker.setAccessibilityPrefix(presentation.shaderPickerPrefix());
    EXPECT_EQ(presentation.shaderPickerPrefix(), QStringLiteral("Onboarding.Shader"));
    EXPECT_EQ(picker.selectedStyle(), QStringLiteral("customAurora"));
    int pickerChanged = 0;
    QObject::connect(&picker, &VelmoraAtmosphereThemePickerModel::changed, [&] { ++pickerChanged; });

    picker.select(QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(defaults.store->string(QStringLiteral("atmosphereStyle")), QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(presentation.backgroundStyle(), QStringLiteral("lava-lamp-3"));
    EXPECT_GT(pickerChanged, 0);
    EXPECT_EQ(picker.selectedStyle(), QStringLiteral("lava-lamp-3"));

    picker.select(QStringLiteral("toxic-bloom"));
    EXPECT_EQ(defaults.store->string(QStringLiteral("atmosphereStyle")), QStringLiteral("toxic-bloom"));
    EXPECT_EQ(presentation.backgroundStyle(), QStringLiteral("toxic-bloom"));
    EXPECT_EQ(storedVariants(*defaults.store),
              (QJsonObject{{QStringLiteral("lava-lamp"), QStringLiteral("lava-lamp-3")},
                           {QStringLiteral("toxic-bloom"), QStringLiteral("toxic-bloom")}}));
    EXPECT_EQ(presentation.shaderLibraryProfileText(), defaults.store->string(QStringLiteral("shaderLibraryProfileV1")));

    // A change made elsewhere (the appearance settings) reaches the picker and the background.
    pickerChanged = 0;
    ASSERT_TRUE(defaults.store->set(QStringLiteral("atmosphereStyle"), QStringLiteral("gradient-grid-2")));
    EXPECT_GT(pickerChanged, 0);
    EXPECT_EQ(picker.selectedFamilyID(), QStringLiteral("gradient-grid"));
    EXPECT_EQ(presentation.backgroundStyle(), QStringLiteral("gradient-grid-2"));
    // A style the picker does not offer is read as the Aurora, as the background draws it.
    ASSERT_TRUE(defaults.store->set(QStringLiteral("atmosphereStyle"), QStringLiteral("noSuchStyle")));
    EXPECT_EQ(picker.selectedStyle(), QStringLiteral("customAurora"));
    EXPECT_EQ(presentation.backgroundStyle(), QStringLiteral("customAurora"));
    // The user's custom aurora is what the Aurora card previews.
    ASSERT_TRUE(defaults.store->set(QStringLiteral("customAuroraProfileV1"), QStringLiteral("{\"v\":1}")));
    EXPECT_EQ(picker.customAuroraProfileText(), QStringLiteral("{\"v\":1}"));
}

namespace {

// The real main window over a scripted coordinator, with the onboarding's step stored before it opens.
class OnboardingWindow : public ::testing::Test {
protected:
    // The first step's picker offers the built-in shader effects, as in the program. Their pictures
    // are drawn off the main thread into the shared picture cache, whose folder is fixed when it is
    // first used: it is made to lie in a folder of this binary's own that outlives every test, not
    // in the temporary home of whichever test shows the picker first.
    static void SetUpTestSuite()
    {
        installShaderThemeLibrary();
        static QTemporaryDir pictures;
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(pictures.path()));
        (void)VelmoraThemeThumbnailCache::shared();
        if (had)
            qputenv("XDG_DATA_HOME", before);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    static void TearDownTestSuite() { AtmosphereThemeLibrary::install(nullptr); }

    void SetUp() override
    {
        usageDefaults = std::make_shared<DefaultsStore>(h.path(QStringLiteral("usage-defaults.json")));
        AdditionalUsageStoreEnvironment environment;
        environment.scheduler = &h.scheduler;
        environment.clock = &h.clock;
        environment.homeDirectory = h.home.path();
        usage = std::make_unique<AdditionalUsageStore>(usageDefaults, std::nullopt, test_support::failingUsageFetch(),
                                                       std::chrono::seconds(300), environment);
        VelmoraAgentViewModels::setAdditionalUsageStore(usage.get());
    }
    void TearDown() override
    {
        window.reset();
        VelmoraAgentViewModels::setAdditionalUsageStore(nullptr);
    }

    void open(const QString& step)
    {
        ASSERT_TRUE(stores.standard->set(storageKey(), step));
        RelayViewModel& model = h.make();
        QQuickWindow* made = makeVelmoraMainWindow(offscreen.engine(), &model, nullptr, nullptr, stores.standard,
                                                   stores.suite, nullptr);
        window.reset(qobject_cast<VelmoraCanvasWindow*>(made));
        ASSERT_TRUE(window) << offscreen.errors().join(u'\n').toStdString();
        window->resize(1200, 900);
        ASSERT_TRUE(offscreen.showWindow(window.get()));
        settle();
    }
    VelmoraMacMainWindowView* view() const { return window->findChild<VelmoraMacMainWindowView*>(); }
    // The shown item of a name; null while it or an item above it is hidden, or it is absent.
    QQuickItem* find(const char* name) const
    {
        QQuickItem* item = offscreen.find(QString::fromLatin1(name));
        for (QQuickItem* at = item; at; at = at->parentItem())
            if (!at->isVisible())
                return nullptr;
        return item;
    }
    QQuickItem* await(const char* name)
    {
        QQuickItem* item = nullptr;
        runEventLoopUntil([&] { return (item = find(name)) != nullptr; });
        settle();
        return item;
    }
    QRectF sceneRect(QQuickItem* item) const
    {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    QString text(const char* name) const
    {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        offscreen.grab();
    }
    void click(const char* name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        test_support::clickItem(window.get(), item);
        settle();
    }
    // The shown item of a name once a layout has placed it: its rectangle is the same in two frames
    // in a row and, unless `anywhere`, lies inside the window. Null when that does not happen.
    QQuickItem* awaitPlaced(const char* name, bool anywhere = false)
    {
        QRectF before;
        QQuickItem* item = nullptr;
        const QRectF inside(0, 0, window->width(), window->height());
        const auto placed = [&] { return item && (anywhere || inside.contains(sceneRect(item))); };
        runEventLoopUntil([&] {
            offscreen.grab();
            item = find(name);
            const QRectF now = sceneRect(item);
            const bool settled = placed() && now == before;
            before = now;
            return settled;
        }, std::chrono::seconds(30));
        return placed() ? item : nullptr;
    }
    // Clicks the item of a name once it is placed.
    void clickPlaced(const char* name)
    {
        QQuickItem* item = awaitPlaced(name);
        ASSERT_TRUE(item) << name << " is not placed inside the window";
        test_support::clickItem(window.get(), item);
        settle();
    }
    QString storedStyle() const { return stores.standard->string(QStringLiteral("atmosphereStyle")).value_or(QString()); }
    QString backgroundStyle() const
    {
        QQuickItem* background = find("Onboarding.Background");
        return background ? background->property("atmosphereStyle").toString() : QString();
    }
    void screenshot(const char* name)
    {
        settle();
        EXPECT_FALSE(offscreen.saveScreenshot(QString::fromLatin1(name)).isEmpty()) << name;
    }
    QString stored() const { return stores.standard->string(storageKey()).value_or(QString()); }

    velmora::testing::CoordinatorHarness h;
    test_support::MainWindowStores stores;
    std::shared_ptr<DefaultsStore> usageDefaults;
    std::unique_ptr<AdditionalUsageStore> usage;
    QmlOffscreen offscreen;
    std::unique_ptr<VelmoraCanvasWindow> window;
};

} // namespace

// Through all three steps with their buttons: the window's content is disabled and paused while the
// onboarding covers it, the buttons sit at the top right, step 2 previews the real overview on
// sample data, step 3 embeds the provider form below the button row, and Get started finishes
// without leaving the page the window shows.
TEST_F(OnboardingWindow, WalksThroughTheThreeStepsOverTheDisabledWindow)
{
    open(QStringLiteral("shader"));
    ASSERT_TRUE(await("Velmora.Onboarding")) << offscreen.errors().join(u'\n').toStdString();
    QQuickItem* split = offscreen.find(QStringLiteral("VelmoraSidebarSplit"));
    ASSERT_TRUE(split);
    EXPECT_FALSE(split->isEnabled());
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraAtmosphereActivityOverrideKey>(split), std::optional<bool>(false));
    const QString tabBefore = view()->selectedTabRawValue();

    // Step 1: no Back; Skip and Continue at the top right.
    EXPECT_EQ(text("Onboarding.Title"), QStringLiteral("Choose your shader"));
    EXPECT_EQ(text("Onboarding.StepCounter"), QStringLiteral("Step 1 of 3"));
    EXPECT_FALSE(find("Onboarding.Back"));
    EXPECT_EQ(text("Onboarding.Skip"), QStringLiteral("Skip"));
    EXPECT_EQ(text("Onboarding.Continue"), QStringLiteral("Continue"));
    const QRectF buttons = sceneRect(find("Onboarding.Buttons"));
    EXPECT_NEAR(buttons.right(), window->width() - 20, 0.5);
    // Below the band where the window's own buttons sit.
    EXPECT_NEAR(buttons.top(), 28 + 20, 0.5);
    EXPECT_TRUE(find("Onboarding.ShaderStep"));
    screenshot("onboarding_step1_shader");

    // Step 2: the colours beside the preview of the overview, which shows the sample tasks.
    click("Onboarding.Continue");
    EXPECT_EQ(stored(), QStringLiteral("widgets"));
    ASSERT_TRUE(await("WidgetColors.OverviewPreview"));
    EXPECT_EQ(text("Onboarding.StepCounter"), QStringLiteral("Step 2 of 3"));
    EXPECT_TRUE(find("Onboarding.Back"));
    EXPECT_TRUE(find("Onboarding.WidgetColors"));
    QQuickItem* preview = find("WidgetColors.OverviewPreview");
    QQuickItem* page = find("Onboarding.OverviewPreviewPage");
    ASSERT_TRUE(page);
    EXPECT_DOUBLE_EQ(preview->height(), 780);
    EXPECT_NEAR(page->scale() * 912, preview->width(), 1e-6);
    auto* overview = qobject_cast<VelmoraOverviewPage*>(page->property("model").value<QObject*>());
    ASSERT_TRUE(overview);
    EXPECT_FALSE(overview->sourceState().rosterTasks.isEmpty() && overview->sourceState().legacyTasks.isEmpty());
    EXPECT_FALSE(find("Onboarding.ShaderStep"));
    screenshot("onboarding_step2_widgets");

    // Back, then on to step 3.
    click("Onboarding.Back");
    EXPECT_EQ(stored(), QStringLiteral("shader"));
    ASSERT_TRUE(await("Onboarding.ShaderStep"));
    click("Onboarding.Skip");
    ASSERT_TRUE(await("Onboarding.Back"));
    click("Onboarding.Skip");
    EXPECT_EQ(stored(), QStringLiteral("connection"));
    ASSERT_TRUE(await("Onboarding.Agents"));
    EXPECT_EQ(text("Onboarding.Title"), QStringLiteral("Set up your providers"));
    EXPECT_EQ(text("Onboarding.Skip"), QStringLiteral("Set up later"));
    EXPECT_EQ(text("Onboarding.Continue"), QStringLiteral("Get started"));
    // The form sits below the buttons' row instead of under them.
    ASSERT_TRUE(await("AgentIntegrationsSettings"));
    EXPECT_GE(sceneRect(find("Onboarding.StepContent")).top(), sceneRect(find("Onboarding.Buttons")).bottom() + 20 - 0.5);
    EXPECT_TRUE(find("Onboarding.ProviderPillView"));
    screenshot("onboarding_step3_providers");

    click("Onboarding.Continue");
    EXPECT_EQ(stored(), QStringLiteral("complete"));
    EXPECT_TRUE(runEventLoopUntil([&] { return offscreen.find(QStringLiteral("Velmora.Onboarding")) == nullptr; }));
    EXPECT_TRUE(split->isEnabled());
    // The content's backgrounds follow the window's own activity again.
    QQuickItem* frame = offscreen.find(QStringLiteral("VelmoraMacMainWindow"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(VelmoraEnvironment::valueFor<VelmoraAtmosphereActivityOverrideKey>(split),
              VelmoraEnvironment::valueFor<VelmoraAtmosphereActivityOverrideKey>(frame));
    EXPECT_EQ(view()->selectedTabRawValue(), tabBefore);
    screenshot("onboarding_finished_window");
}

// Step 1 hosts the theme picker with the onboarding's prefix, no heading and the chosen style's
// description under it; choosing a card or a variant chip stores it in the user's appearance
// settings at once, and the background behind the onboarding follows.
TEST_F(OnboardingWindow, TheShaderStepsPickerStoresTheChoiceAndTheBackgroundFollows)
{
    open(QStringLiteral("shader"));
    // Taller than the window: the step scrolls.
    ASSERT_TRUE(awaitPlaced("Onboarding.ShaderPicker", true)) << offscreen.errors().join(u'\n').toStdString();
    // Under the step's text, as wide as the step card.
    EXPECT_GE(sceneRect(find("Onboarding.ShaderPicker")).top(), sceneRect(find("Onboarding.ShaderBody")).bottom());
    EXPECT_DOUBLE_EQ(sceneRect(find("Onboarding.ShaderPicker")).width(), sceneRect(find("Onboarding.ShaderBody")).width());
    EXPECT_FALSE(find("VelmoraAtmosphereThemePickerHeading"));
    EXPECT_EQ(text("VelmoraAtmosphereThemePickerDescription"), subtitle(VelmoraAtmosphereStyle::customAurora));
    EXPECT_TRUE(find("Onboarding.Shader.customAurora"));
    EXPECT_FALSE(offscreen.find(QStringLiteral("Appearance.Theme.customAurora")));
    EXPECT_EQ(backgroundStyle(), QStringLiteral("customAurora"));
    screenshot("onboarding_step1_picker");

    // The Lava Lamp card, then its third variant from the strip that opens under the card's row.
    clickPlaced("Onboarding.Shader.lava-lamp-1");
    EXPECT_EQ(storedStyle(), QStringLiteral("lava-lamp-1"));
    clickPlaced("Onboarding.Shader.Variant.lava-lamp-3");
    EXPECT_EQ(storedStyle(), QStringLiteral("lava-lamp-3"));
    EXPECT_TRUE(runEventLoopUntil([&] { return backgroundStyle() == u"lava-lamp-3"; })) << backgroundStyle().toStdString();
    EXPECT_TRUE(runEventLoopUntil([&] {
        return text("VelmoraAtmosphereThemePickerDescription") == subtitle(*atmosphereStyle(QStringLiteral("lava-lamp-3")));
    }));
    EXPECT_TRUE(runEventLoopUntil([&] { return text("Onboarding.Shader.Variants.lava-lamp.Counter") == u"3 / 6"; }));
    screenshot("onboarding_step1_lava_lamp_3");

    // Another family: the lava lamp's variant is remembered, and its card brings it back.
    clickPlaced("Onboarding.Shader.toxic-bloom");
    EXPECT_EQ(storedStyle(), QStringLiteral("toxic-bloom"));
    EXPECT_EQ(storedVariants(*stores.standard),
              (QJsonObject{{QStringLiteral("lava-lamp"), QStringLiteral("lava-lamp-3")},
                           {QStringLiteral("toxic-bloom"), QStringLiteral("toxic-bloom")}}));
    EXPECT_TRUE(runEventLoopUntil([&] { return backgroundStyle() == u"toxic-bloom"; })) << backgroundStyle().toStdString();
    // The background draws the effects with the stored shader library profile.
    EXPECT_EQ(find("Onboarding.Background")->property("shaderProfileText").toString(),
              stores.standard->string(QStringLiteral("shaderLibraryProfileV1")).value_or(QString()));
    clickPlaced("Onboarding.Shader.lava-lamp-1");
    EXPECT_EQ(storedStyle(), QStringLiteral("lava-lamp-3"));

    // The choice is the step's own: moving on keeps it, and the step stays as it was.
    click("Onboarding.Continue");
    EXPECT_EQ(stored(), QStringLiteral("widgets"));
    EXPECT_EQ(storedStyle(), QStringLiteral("lava-lamp-3"));
}

// The widget colours step's preview is cut to its rounded rectangle: where its corners are rounded
// off the step's background shows, not the overview, even where the overview draws to its edges.
TEST_F(OnboardingWindow, TheOverviewPreviewIsCutToItsRoundedCorners)
{
    open(QStringLiteral("widgets"));
    QQuickItem* preview = awaitPlaced("WidgetColors.OverviewPreview");
    ASSERT_TRUE(preview);
    QQuickItem* page = find("Onboarding.OverviewPreviewPage");
    ASSERT_TRUE(page);
    // Overview content that reaches into every corner of the page.
    QQmlComponent cover(&offscreen.engine());
    cover.setData("import QtQuick\nRectangle { color: \"magenta\"; z: 1000 }", QUrl());
    std::unique_ptr<QQuickItem> filled(qobject_cast<QQuickItem*>(cover.create()));
    ASSERT_TRUE(filled) << cover.errorString().toStdString();
    filled->setParentItem(page);
    filled->setSize(page->size());
    settle();
    screenshot("onboarding_step2_clipped_preview");

    const QImage image = offscreen.grab();
    const QRectF rect = sceneRect(preview);
    const qreal ratio = image.devicePixelRatio();
    const auto colourAt = [&](qreal x, qreal y) {
        const qreal px = x < 0 ? rect.right() + x : rect.left() + x;
        const qreal py = y < 0 ? rect.bottom() + y : rect.top() + y;
        return image.pixelColor(QPoint(int(px * ratio), int(py * ratio)));
    };
    const auto isOverview = [](const QColor& c) { return c.red() > 200 && c.green() < 90 && c.blue() > 200; };
    const struct {
        const char* where;
        qreal x, y;
        bool overview;
    } points[] = {
        {"middle", rect.width() / 2, rect.height() / 2, true},
        {"top edge", rect.width() / 2, 4, true},
        {"left edge", 4, rect.height() / 2, true},
        {"past the top left curve", 40, 12, true},
        {"top left corner", 3, 3, false},
        {"top right corner", -4, 3, false},
        {"bottom left corner", 3, -4, false},
        {"bottom right corner", -4, -4, false},
        {"beside the top left curve", 1, 14, false},
    };
    for (const auto& p : points) {
        const QColor c = colourAt(p.x, p.y);
        EXPECT_EQ(isOverview(c), p.overview) << p.where << ": " << c.name().toStdString();
    }
}

// Clicks on the covered window never reach it; a finished or existing installation opens without it.
TEST_F(OnboardingWindow, CoversEveryClickAndStaysAwayOnceDone)
{
    open(QStringLiteral("widgets"));
    ASSERT_TRUE(await("Velmora.Onboarding"));
    // A click where the sidebar toggle sits lands on the onboarding, not on the toggle.
    const QString tab = view()->selectedTabRawValue();
    const bool sidebarShown = view()->sidebarShown();
    if (QQuickItem* toggle = offscreen.find(QStringLiteral("VelmoraSidebarToggle")))
        test_support::clickItem(window.get(), toggle);
    settle();
    EXPECT_EQ(view()->sidebarShown(), sidebarShown);
    EXPECT_EQ(view()->selectedTabRawValue(), tab);
    EXPECT_EQ(stored(), QStringLiteral("widgets"));

    ASSERT_TRUE(stores.standard->set(storageKey(), QStringLiteral("existing")));
    EXPECT_TRUE(runEventLoopUntil([&] { return offscreen.find(QStringLiteral("Velmora.Onboarding")) == nullptr; }));
    EXPECT_TRUE(offscreen.find(QStringLiteral("VelmoraSidebarSplit"))->isEnabled());
}

// The window is built without the onboarding's screen once the onboarding is done: neither the
// screen, its overview preview nor its provider form is loaded into the engine, while a due
// onboarding has them. A file the engine already holds is ready as soon as it is asked for without
// waiting; one it does not hold has to be loaded first. Each case has an engine of its own: an
// engine keeps what it loaded.
namespace {

struct ScreenLoadingCase {
    const char* step;
    bool due;
};

void PrintTo(const ScreenLoadingCase& c, std::ostream* out) { *out << c.step; }

class OnboardingScreenLoading : public OnboardingWindow, public ::testing::WithParamInterface<ScreenLoadingCase> {};

} // namespace

TEST_P(OnboardingScreenLoading, TheScreenIsLoadedOnlyWhileTheOnboardingIsDue)
{
    // In a program of its own: an engine can find ready what an engine of the same program loaded
    // before it. The child below runs this test again from the start, up to the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScreenLoadingCase c = GetParam();
    const char* files[] = {"AgentIntegrationsSettingsView.qml", "VelmoraOnboardingOverviewPreview.qml",
                           "VelmoraOnboardingView.qml"};
    QString expected;
    for (const char* file : files)
        expected += QStringLiteral("%1 ready at once %2, loads 1\n").arg(QString::fromLatin1(file), c.due ? u"1" : u"0");
    EXPECT_EXIT(
        {
            open(QString::fromLatin1(c.step));
            const bool shown = c.due ? awaitPlaced("Onboarding.Continue") != nullptr
                                     : offscreen.find(QStringLiteral("Velmora.Onboarding")) == nullptr;
            if (!shown || !find("VelmoraDetailPage")) {
                std::fprintf(stderr, "the window did not come up as the step says\n");
                std::exit(1);
            }
            // Each asked for before a file that uses it: loading a file loads the files it uses, in
            // the background.
            std::vector<std::unique_ptr<QQmlComponent>> asked;
            std::vector<bool> atOnce;
            QByteArray report;
            for (const char* file : files) {
                asked.push_back(std::make_unique<QQmlComponent>(&offscreen.engine()));
                asked.back()->loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/App/") + QString::fromLatin1(file)),
                                      QQmlComponent::Asynchronous);
                atOnce.push_back(asked.back()->status() == QQmlComponent::Ready);
            }
            // The files are there: whichever way they were asked for, they load.
            for (std::size_t i = 0; i < asked.size(); ++i) {
                runEventLoopUntil([&] { return asked[i]->status() != QQmlComponent::Loading; });
                report += QByteArray(files[i]) + " ready at once " + (atOnce[i] ? "1" : "0") + ", loads "
                          + (asked[i]->status() == QQmlComponent::Ready ? "1" : "0") + "\n";
            }
            std::fprintf(stderr, "%s", report.constData());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Steps, OnboardingScreenLoading,
                         ::testing::Values(ScreenLoadingCase{"complete", false}, ScreenLoadingCase{"existing", false},
                                           ScreenLoadingCase{"connection", true}),
                         [](const ::testing::TestParamInfo<ScreenLoadingCase>& info) {
                             return std::string(info.param.step);
                         });

// Once the onboarding is done, the engine lets go of the script objects the screen left behind
// rather than keeping them until some later allocation makes it collect: an object that only
// script owned and nothing references any more is gone after Get started.
TEST_F(OnboardingWindow, FinishingCollectsWhatTheScreenLeftToTheEngine)
{
    open(QStringLiteral("connection"));
    ASSERT_TRUE(await("Velmora.Onboarding"));
    QPointer<QObject> garbage;
    {
        auto* object = new QObject;
        QJSEngine::setObjectOwnership(object, QJSEngine::JavaScriptOwnership);
        QJSValue wrapper = offscreen.engine().newQObject(object);
        ASSERT_TRUE(wrapper.isQObject());
        garbage = object;
    }
    const auto collected = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return garbage.isNull();
    };
    clickPlaced("Onboarding.Continue");
    EXPECT_EQ(stored(), QStringLiteral("complete"));
    EXPECT_TRUE(runEventLoopUntil([&] { return offscreen.find(QStringLiteral("Velmora.Onboarding")) == nullptr; }));
    EXPECT_TRUE(runEventLoopUntil(collected, std::chrono::seconds(30))) << "the engine still holds an object nothing references";
}

// Once the onboarding is done, the window lets go of what it cached only for the screen: a picture
// that the screen showed (as its theme picker shows the effects' thumbnails) is read afresh when
// something shows it afterwards, while before Get started the cache hands it out again at once.
TEST_F(OnboardingWindow, FinishingLetsGoOfThePicturesTheWindowCachedForTheScreen)
{
    auto* pictures = new CountingImageProvider;
    offscreen.engine().addImageProvider(QStringLiteral("onboardingpictures"), pictures);
    open(QStringLiteral("connection"));
    QQuickItem* screen = await("Velmora.Onboarding");
    ASSERT_TRUE(screen);
    // Shows the picture in an image over the screen until it is drawn, then takes the image away.
    const auto showPicture = [&] {
        QQmlComponent component(&offscreen.engine());
        component.setData("import QtQuick\nImage { source: \"image://onboardingpictures/thumbnail\" }", QUrl());
        std::unique_ptr<QObject> made(component.create());
        auto* image = qobject_cast<QQuickItem*>(made.get());
        ASSERT_TRUE(image) << component.errorString().toStdString();
        image->setParentItem(screen);
        EXPECT_TRUE(runEventLoopUntil([&] { return image->property("status").toInt() == 1; })) << "the picture does not load";
        settle();
    };
    showPicture();
    EXPECT_EQ(pictures->requests.load(), 1);
    showPicture();
    EXPECT_EQ(pictures->requests.load(), 1) << "the window does not cache the picture the screen showed";

    // The release follows the screen's deletion; an object only script held shows it has run.
    QPointer<QObject> garbage;
    {
        auto* object = new QObject;
        QJSEngine::setObjectOwnership(object, QJSEngine::JavaScriptOwnership);
        QJSValue wrapper = offscreen.engine().newQObject(object);
        garbage = object;
    }
    clickPlaced("Onboarding.Continue");
    ASSERT_EQ(stored(), QStringLiteral("complete"));
    ASSERT_TRUE(runEventLoopUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return garbage.isNull() && offscreen.find(QStringLiteral("Velmora.Onboarding")) == nullptr;
    }, std::chrono::seconds(30)));
    screen = find("VelmoraDetailPage");
    ASSERT_TRUE(screen);
    showPicture();
    EXPECT_EQ(pictures->requests.load(), 2) << "the picture is still cached after the onboarding";
}

// The frame after the release makes again what the window let go of and frees its scratch memory
// in the middle of the heap, where glibc keeps the pages resident until it is trimmed. Here that
// frame frees 32 MiB of small blocks (below the one kept above them, so that the heap's top does
// not move): after the frame they are no longer resident.
TEST_F(OnboardingWindow, TheHeapTheFrameAfterFinishingFreesGoesBackToTheSystem)
{
    open(QStringLiteral("connection"));
    ASSERT_TRUE(await("Velmora.Onboarding"));
    constexpr std::size_t blockSize = 4096;
    constexpr std::size_t blocks = (32u << 20) / blockSize;
    std::vector<void*> scratch;
    qint64 heldKilobytes = 0;
    bool swapped = false;
    const unsigned long returnsBefore = freeHeapReturns();
    // The first frame once the release has handed back the heap the screen left takes its scratch
    // memory and gives it back before it is swapped.
    const QMetaObject::Connection frame = QObject::connect(window.get(), &QQuickWindow::beforeSynchronizing, window.get(), [&] {
        if (freeHeapReturns() == returnsBefore || !scratch.empty())
            return;
        scratch.reserve(blocks);
        for (std::size_t i = 0; i < blocks; ++i) {
            scratch.push_back(::malloc(blockSize));
            std::memset(scratch.back(), 1, blockSize);
        }
        for (std::size_t i = 0; i + 1 < blocks; ++i)
            ::free(scratch[i]);
        heldKilobytes = heapResidentKilobytes();
    }, Qt::DirectConnection);
    const QMetaObject::Connection swap = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(),
                                                          [&] { swapped = swapped || !scratch.empty(); }, Qt::DirectConnection);
    clickPlaced("Onboarding.Continue");
    ASSERT_EQ(stored(), QStringLiteral("complete"));
    ASSERT_TRUE(runEventLoopUntil([&] {
        if (freeHeapReturns() != returnsBefore)
            window->update();
        return swapped;
    }, std::chrono::seconds(30))) << "no frame after the release";
    QObject::disconnect(frame);
    QObject::disconnect(swap);
    settle();
    const qint64 afterKilobytes = heapResidentKilobytes();
    ::free(scratch.back());
    EXPECT_LT(afterKilobytes, heldKilobytes - 24 * 1024)
        << "the heap keeps " << heldKilobytes << " kB resident before the frame is swapped and " << afterKilobytes
        << " kB after";
}
