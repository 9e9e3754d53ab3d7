/*
 * Exercises the shader customization panel at three levels: its models without a view, the QML
 * panel in an offscreen window, and real OpenGL frames in a child process. An edit enters through
 * a property editor, passes to the panel model and ends as text in the host's profile, which the
 * live preview in the scene also reads. Effect descriptions load asynchronously, so a test has to
 * run the event loop until the model leaves its loading state before it touches cards. Resets
 * remake the editors, so they must be looked up again afterwards. Most tests swap the description
 * loader for a fixture through a scope object that has to exist before the panel.
 */
#include "VelmoraRelay/shader_views/velmora_shader_customization_controls.h"

#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/shader_views/velmora_shader_library_renderer_view.h"
#include "tests/shader_views/shader_views_test_paths.h"
#include "tests/support/backdrop_contrast_check.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/qml_offscreen.h"
#include "tests/support/virtual_display.h"
#include "tests/velmora_shader_library/gpu_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::testing::runEventLoopFor;
using velmora::testing::runEventLoopUntil;
using Value = VelmoraShaderJSONValue;

namespace {

// The appearance block's theme picker has a Holographic Weave card, a web view; the web engine
// refuses to start its sandbox as root (the tests run as root here) and reads this before the
// application object exists.
[[maybe_unused]] const bool kSandboxOffForRoot = [] {
    // The lambda runs while the constant is initialised, before main. The final 0 tells setenv to
    // keep a value that the environment already has.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    return true;
}();

// The stored appearance settings the panel reads and writes, as the main window's view holds them.
class Host : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString shaderLibraryProfileRawValue MEMBER shaderLibraryProfileRawValue NOTIFY changed)
    Q_PROPERTY(QString atmosphereStyleRawValue MEMBER atmosphereStyleRawValue NOTIFY changed)
    Q_PROPERTY(bool atmosphereEnabled MEMBER atmosphereEnabled NOTIFY changed)
    Q_PROPERTY(double veilIntensity MEMBER veilIntensity NOTIFY changed)

public:
    // An empty object is a profile without entries, so an entry found later was written by the
    // panel.
    QString shaderLibraryProfileRawValue = QStringLiteral("{}");
    // The appearance block test expects its first panel to be for this style.
    QString atmosphereStyleRawValue = QStringLiteral("lava-lamp-2");
    bool atmosphereEnabled = true;
    double veilIntensity = 1.0;
    VelmoraShaderLibraryProfile profile() const
    {
        // The text is decoded on every call, so the checks compare what was really stored, not
        // what a model holds in its own fields.
        return VelmoraShaderLibraryProfile::fromStorageText(shaderLibraryProfileRawValue);
    }

signals:
    // One signal serves all four properties. Assigning a member from C++ does not send it, so a
    // test that does so must emit it for the QML bindings to update.
    void changed();
};

// A fixed dark palette whose canvas is the same colour as the background of the test scenes. The
// properties are CONSTANT because nothing here changes them, so bindings need no notification.
class Style : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)

public:
    QColor canvas() const { return QColor(0x1c, 0x1c, 0x1e); }
    QColor text() const { return QColor(0xf2, 0xf2, 0xf7); }
    QColor secondaryText() const { return QColor(0xae, 0xae, 0xb2); }
    QColor divider() const { return QColor(0x48, 0x48, 0x4a); }
    Q_INVOKABLE double enabledOpacity(bool enabled) const { return enabled ? 1 : 0.4; }
    // The message text is ignored: every message gets the same red.
    Q_INVOKABLE QColor messageColorFor(const QString&) const { return QColor(0xff, 0x45, 0x3a); }
};

// Three layers, the first and third of one title; the first has two groups, the second a
// pointer-driven position, the third a colour-stops control.
constexpr char kDescription[] = R"({"schemaVersion":1,"effectId":"lava-lamp-1","layers":[
 {"id":"node_a","title":"Blob","controls":[
   {"key":"size","label":"Size","kind":"number","default":0.25,"min":0,"max":1,"step":0.01,"group":"Shape"},
   {"key":"top","label":"Top","kind":"color","default":"#102030","description":"The colour at the top."},
   {"key":"soft","label":"Softness","kind":"number","default":0.5,"group":"Shape"}]},
 {"id":"node_b","title":"Grain","controls":[
   {"key":"centre","label":"Centre","kind":"position","default":{"x":0.2,"y":0.7},
    "driver":{"config":{"smoothing":0.5},"controls":[{"key":"smoothing","label":"Smoothing","kind":"number","default":0.5}]}}]},
 {"id":"node_c","title":"Blob","controls":[
   {"key":"stops","label":"Colors","kind":"color-stops","default":null,"maxItems":3},
   {"key":"fancy","label":"Fancy","kind":"toggle","default":false}]}]})";

// The embedded text names lava-lamp-1, and the wanted id goes into the decoder with it. For
// "not-an-effect" the two disagree and the load fails, which the retry test relies on.
std::optional<VelmoraShaderEffectMetadata> fixtureMetadata(const QString& effectID)
{
    auto decoded = VelmoraShaderEffectMetadata::decode(QByteArray(kDescription), effectID);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The loader is static state shared by every panel model in the process. Declare the scope before
// the panel: the loader is then in place when loading starts, and the panel is destroyed first.
struct LoaderScope {
    explicit LoaderScope(VelmoraShaderCustomizationControlsModel::MetadataLoader loader = fixtureMetadata)
    {
        VelmoraShaderCustomizationControlsModel::setMetadataLoaderForTesting(std::move(loader));
    }
    // An empty function removes the fixture, so a later test cannot call a lambda whose captured
    // locals are gone.
    ~LoaderScope() { VelmoraShaderCustomizationControlsModel::setMetadataLoaderForTesting({}); }
};

// A panel on a host, its description loaded.
struct Panel {
    // The model keeps a pointer to the host. Members are destroyed in reverse order, so the host
    // has to be declared first to outlive it.
    Host host;
    VelmoraShaderCustomizationControlsModel model;

    explicit Panel(const QString& effectID = QStringLiteral("lava-lamp-1"))
    {
        model.setSettings(&host);
        model.setEffectID(effectID);
        // No QML engine finishes this object, so the constructor does it by hand, after the
        // settings and the effect are set. The load is under way when the constructor returns.
        model.componentComplete();
    }
    bool loaded()
    {
        // True means that loading ended, in success or failure; a test must still ask which. False
        // means ten seconds passed.
        return runEventLoopUntil([&] { return !model.showsLoading(); }, std::chrono::seconds(10));
    }
    // An index outside the list gives a null pointer.
    VelmoraShaderLayerCardModel* card(int i) const { return model.cardModels().value(i); }
    VelmoraShaderEffectSettings settings() const { return host.profile().settings(model.effectID()); }
    // Tells whether the effect has anything stored at all. Returning to the defaults is expected
    // to remove the entry, not to leave one full of default values.
    bool hasEntry() const { return host.profile().effects.contains(model.effectID()); }
};

// Finds an editor by its control's key, or gives null when the card has none. Call it again after
// a reset, since the editors from before it have been replaced.
VelmoraShaderPropertyEditorModel* editorOf(VelmoraShaderLayerCardModel* card, const QString& key)
{
    for (auto* editor : card->editors())
        if (editor->control().key == key)
            return editor;
    return nullptr;
}

TEST(ShaderCustomizationCardTitles, NamesakesAreNumberedInListOrder)
{
    const auto metadata = fixtureMetadata(QStringLiteral("lava-lamp-1"));
    ASSERT_TRUE(metadata);
    const auto& layers = metadata->layers;
    // "Blob" occurs twice and is numbered by position in the list; "Grain" is unique and stays
    // without a number.
    const std::vector<const char*> titles = {"Blob 1", "Grain", "Blob 2"};
    for (int i = 0; i < layers.size(); ++i)
        EXPECT_EQ(VelmoraShaderCustomizationControlsModel::cardTitle(layers[i], layers), QString::fromLatin1(titles[i]));
}

TEST(ShaderCustomizationControls, LoadsTheDescriptionAndOpensOnlyTheFirstCard)
{
    LoaderScope loader;
    Panel panel;
    // The event loop has not run yet, so the result cannot have been delivered and the panel must
    // still be loading.
    EXPECT_TRUE(panel.model.showsLoading());
    ASSERT_TRUE(panel.loaded());
    EXPECT_TRUE(panel.model.showsCards());
    EXPECT_EQ(panel.model.heading(), u"Customize Lava Lamp 1");
    ASSERT_EQ(panel.model.cardModels().size(), 3);
    // Every card is told that it appeared, and still just the first one opens by itself.
    for (int i = 0; i < 3; ++i)
        panel.card(i)->appear();
    EXPECT_TRUE(panel.card(0)->expanded());
    EXPECT_FALSE(panel.card(1)->expanded());
    EXPECT_FALSE(panel.card(2)->expanded());
    EXPECT_EQ(panel.card(2)->title(), u"Blob 2");
    EXPECT_EQ(panel.card(2)->resetLabel(), u"Reset Blob 2");

    // Groups in order of first appearance: "Shape" (size, soft), then the ungrouped colour under a
    // divider without a heading.
    QStringList kinds;
    // Each section is flattened to "kind=text", so one list comparison covers the kinds, their
    // texts and their order.
    for (const auto& entry : panel.card(0)->sections()) {
        const auto m = entry.toMap();
        kinds << m.value(QStringLiteral("kind")).toString() + u'=' + m.value(QStringLiteral("text")).toString();
    }
    EXPECT_EQ(kinds, (QStringList{u"heading=Shape"_qs, u"editor=size:0"_qs, u"editor=soft:0"_qs, u"divider="_qs,
                                  u"editor=top:0"_qs}));
    // A kind the program does not edit says so, with its description still shown when present.
    panel.card(2)->toggleExpanded();
    auto* fancy = editorOf(panel.card(2), QStringLiteral("fancy"));
    ASSERT_TRUE(fancy);
    // The fixture gives this control the kind "toggle", which ends up as the unavailable editor
    // instead of being left out of the card.
    EXPECT_EQ(fancy->editorKind(), u"unavailable");
    EXPECT_EQ(fancy->unavailableText(), u"Fancy customization is unavailable.");
}

TEST(ShaderCustomizationControls, ADescriptionThatCannotBeLoadedOffersTryAgain)
{
    LoaderScope loader;
    Panel panel(QStringLiteral("not-an-effect"));
    ASSERT_TRUE(panel.loaded());
    EXPECT_TRUE(panel.model.showsLoadFailure());
    EXPECT_EQ(panel.model.loadFailureText(), u"Could not load background controls.");
    EXPECT_EQ(panel.model.heading(), u"Customize not-an-effect");
    // The motion settings and "Reset all" still work; reset all changes no counters.
    panel.model.setAnimationEnabled(false);
    // Motion settings are stored under the effect id and need no description, so they can be
    // edited after a failed load.
    EXPECT_FALSE(panel.settings().animationEnabled);
    panel.model.resetAll();
    EXPECT_FALSE(panel.hasEntry());
    // This id has no display name, so the id itself stands in the message.
    EXPECT_EQ(panel.model.status(), u"Original not-an-effect settings restored.");
    // Trying again returns to the loading state and clears the status line. The fixture gives the
    // same answer as before, so the second load fails too.
    panel.model.retryLoad();
    EXPECT_TRUE(panel.model.showsLoading());
    EXPECT_FALSE(panel.model.showsStatus());
    ASSERT_TRUE(panel.loaded());
    EXPECT_TRUE(panel.model.showsLoadFailure());
}

TEST(ShaderCustomizationControls, ALoadForAnEarlierEffectIsDropped)
{
    // The first effect's description arrives only after the panel moved on and showed the second.
    std::atomic<bool> release{false}, firstRead{false};
    // The first load spins until it is released while the second one completes, so the loader has
    // to run away from this thread and both loads at the same time. That is why the two flags are
    // atomic.
    LoaderScope loader([&](const QString& id) -> std::optional<VelmoraShaderEffectMetadata> {
        if (id == u"lava-lamp-1") {
            while (!release)
                std::this_thread::yield();
            auto first = fixtureMetadata(id);
            firstRead = true;
            return first;
        }
        // The id inside the text is replaced as well, because the description must match the
        // effect it is decoded for.
        auto decoded = VelmoraShaderEffectMetadata::decode(QByteArray(kDescription).replace("lava-lamp-1", "lava-lamp-2"), id);
        return decoded ? std::optional(*decoded) : std::nullopt;
    });
    Panel panel;
    // The panel is already complete, so changing the effect starts a second load while the first
    // is still blocked.
    panel.model.setEffectID(QStringLiteral("lava-lamp-2"));
    ASSERT_TRUE(panel.loaded());
    ASSERT_TRUE(panel.model.showsCards());
    release = true;
    // Setting firstRead is the loader's last use of the captured flags, so this wait also keeps
    // them alive for as long as the worker needs them.
    ASSERT_TRUE(runEventLoopUntil([&] { return firstRead.load(); }, std::chrono::seconds(10)));
    // The flag is set just before the loader returns, so its result may still be on the way. The
    // extra 200 ms give a late delivery the chance to do damage that the next checks would see.
    runEventLoopFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(panel.model.showsCards()) << "the earlier effect's description replaced the shown one";
    EXPECT_EQ(panel.model.cardModels().size(), 3);
}

TEST(ShaderCustomizationControls, MotionSettings)
{
    LoaderScope loader;
    Panel panel;
    ASSERT_TRUE(panel.loaded());
    // Off and on again with the defaults leaves no entry.
    panel.model.setAnimationEnabled(false);
    // Animation off differs from the default and therefore needs an entry; switching it back on
    // removes that entry again.
    EXPECT_TRUE(panel.hasEntry());
    EXPECT_FALSE(panel.model.speed()->enabled());
    panel.model.setAnimationEnabled(true);
    EXPECT_FALSE(panel.hasEntry());

    // The speed editor writes within its range and shows the stored speed while disabled.
    auto* speed = panel.model.speed();
    speed->editText(QStringLiteral("1.5"));
    EXPECT_EQ(panel.settings().speed, 1.5);
    // 3 lies above the upper limit of 2. The editor reports the range and the last accepted speed,
    // 1.5, stays stored.
    speed->editText(QStringLiteral("3"));
    EXPECT_EQ(speed->error(), u"Enter a number from 0.25 to 2.");
    EXPECT_EQ(panel.settings().speed, 1.5);
    panel.model.setAnimationEnabled(false);
    EXPECT_FALSE(speed->enabled());
    EXPECT_EQ(speed->value(), 1.5);

    // "Reset motion settings" without layer values removes the entry...
    panel.model.resetMotionSettings();
    EXPECT_FALSE(panel.hasEntry());
    EXPECT_EQ(panel.model.status(), u"Motion settings restored.");
    // The speed editor follows the reset and shows the default again instead of the typed 1.5.
    EXPECT_EQ(speed->text(), u"1");
    // ...and with them keeps them.
    panel.card(0)->appear();
    // 0.75 differs from the control's default of 0.25, so a layer value is stored and the entry
    // has a reason to survive the motion reset.
    editorOf(panel.card(0), QStringLiteral("size"))->number()->editText(QStringLiteral("0.75"));
    EXPECT_FALSE(panel.model.showsStatus()) << "an edit clears the status line";
    panel.model.setPointerEnabled(false);
    panel.model.resetMotionSettings();
    const auto settings = panel.settings();
    EXPECT_TRUE(settings.animationEnabled);
    EXPECT_TRUE(settings.pointerEnabled);
    EXPECT_EQ(settings.speed, 1.0);
    // The null passed as fallback would come back if the reset had dropped the value, so 0.75
    // proves that it is still stored.
    EXPECT_EQ(settings.value(u"node_a"_qs, u"size"_qs, Value()), Value::number(0.75));
}

TEST(ShaderCustomizationControls, ThePointerToggleFollowsAPointerDrivenValue)
{
    LoaderScope loader;
    Panel panel;
    ASSERT_TRUE(panel.loaded());
    EXPECT_FALSE(panel.model.showsPointerToggle()) << "lava lamps do not follow the pointer by themselves";
    panel.card(1)->toggleExpanded();
    auto* centre = editorOf(panel.card(1), QStringLiteral("centre"));
    ASSERT_TRUE(centre);
    EXPECT_TRUE(centre->showsPicker());
    centre->pick(1); // follow the pointer
    // Nothing was stored before, so the origin 0.2 and 0.7 comes from the control's default point
    // and the smoothing from its driver's config.
    EXPECT_EQ(panel.settings().value(u"node_b"_qs, u"centre"_qs, Value()).jsonText(),
              R"({"originX":0.2,"originY":0.7,"smoothing":0.5,"type":"mouse-position"})");
    // The toggle appears because a layer value now follows the pointer, although the effect by
    // itself does not.
    EXPECT_TRUE(panel.model.showsPointerToggle());
    ASSERT_TRUE(centre->x());
    // While following, the axis edits the origin, and its visible label says so. The accessible
    // label also carries the control's name, since "Horizontal origin" alone would not tell which
    // control it belongs to.
    EXPECT_EQ(centre->x()->label(), u"Horizontal origin");
    EXPECT_EQ(centre->x()->accessibleLabel(), u"Centre horizontal position");
    EXPECT_EQ(centre->childEditors().size(), 1);
    // Resetting the card drops the stored value, nothing follows the pointer any more, and the
    // toggle disappears with it.
    panel.card(1)->reset();
    EXPECT_FALSE(panel.model.showsPointerToggle());
    EXPECT_EQ(panel.model.status(), u"Grain restored.");
}

TEST(ShaderCustomizationControls, ResetsRemakeTheEditorsAndSayWhatWasRestored)
{
    LoaderScope loader;
    Panel panel;
    ASSERT_TRUE(panel.loaded());
    panel.card(0)->appear();
    auto* size = editorOf(panel.card(0), QStringLiteral("size"));
    ASSERT_TRUE(size);
    // The editor is put in the middle of typing: focused, with 0.5 accepted and then "0.5x"
    // refused. The typed text and the error are what the reset has to clear.
    size->number()->setFocused(true);
    size->number()->editText(QStringLiteral("0.5"));
    size->number()->editText(QStringLiteral("0.5x"));
    EXPECT_TRUE(size->number()->showsError());
    EXPECT_EQ(panel.settings().value(u"node_a"_qs, u"size"_qs, Value()), Value::number(0.5));

    // The pointer size is not used from here on, because the reset replaces the editors.
    panel.model.resetAll();
    EXPECT_FALSE(panel.hasEntry());
    EXPECT_EQ(panel.model.status(), u"Original Lava Lamp 1 settings restored.");
    // Every layer's counter goes up, including those of the two layers in which nothing was
    // edited.
    for (const char* id : {"node_a", "node_b", "node_c"})
        EXPECT_EQ(panel.model.resetEpoch(QString::fromLatin1(id)), 1) << id;
    // A second reset with nothing stored counts as well, which brings node_b to 2.
    panel.model.resetAll();
    EXPECT_EQ(panel.model.resetEpoch(u"node_b"_qs), 2);
    // The remade editor shows the restored default, not the typed text.
    auto* remade = editorOf(panel.card(0), QStringLiteral("size"));
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->number()->text(), u"0.25");
    EXPECT_FALSE(remade->number()->showsError());
    EXPECT_TRUE(panel.card(0)->expanded()) << "a reset keeps the card open";

    // The second "Blob" card's own reset.
    panel.card(2)->toggleExpanded();
    // Adding a stop stores a value, so the card's reset has something to remove.
    editorOf(panel.card(2), QStringLiteral("stops"))->addStop();
    EXPECT_TRUE(panel.hasEntry());
    panel.card(2)->reset();
    EXPECT_FALSE(panel.hasEntry());
    EXPECT_EQ(panel.model.status(), u"Blob 2 restored.");
    // Two resets of the whole panel and one of this card make 3.
    EXPECT_EQ(panel.model.resetEpoch(u"node_c"_qs), 3);
}

TEST(ShaderCustomizationControls, ColourStopsThroughThePanel)
{
    LoaderScope loader;
    Panel panel;
    ASSERT_TRUE(panel.loaded());
    panel.card(2)->toggleExpanded();
    auto* stops = editorOf(panel.card(2), QStringLiteral("stops"));
    ASSERT_TRUE(stops);
    // The control's default is null, which stands for the layer's own colours. There is nothing to
    // go back to yet, so that action is not offered.
    EXPECT_EQ(stops->stopsNote(), u"Uses the layer colors.");
    EXPECT_FALSE(stops->canUseLayerColors());
    stops->addStop();
    // The colour is set before further stops are added, because each new stop copies the last
    // one's colour. That is how all three end up as #ff8800.
    stops->stopRows()[0]->findChild<VelmoraShaderColorEditorModel*>()->enterText(QStringLiteral("#ff8800"));
    stops->addStop();
    stops->addStop();
    EXPECT_FALSE(stops->canAddStop()) << "at most three stops";
    // The control allows three items, so this fourth call leaves the list as it is.
    stops->addStop();
    ASSERT_EQ(stops->stopRows().size(), 3);
    EXPECT_EQ(stops->stopRows()[1]->removeLabel(), u"Remove color 2");
    auto* position = qobject_cast<VelmoraShaderNumberEditorModel*>(stops->stopRows()[1]->positionEditor());
    EXPECT_EQ(position->label(), u"Color 2 position");
    position->editText(QStringLiteral("1.5"));
    EXPECT_EQ(position->error(), u"Enter a number from 0 to 1.");
    position->editText(QStringLiteral("0.4"));
    // The first stop starts at 0 and each added one at 1. The second was then moved to 0.4, and
    // the refused 1.5 left no trace.
    EXPECT_EQ(panel.settings().value(u"node_c"_qs, u"stops"_qs, Value()).jsonText(),
              R"([{"color":"#ff8800","position":0},{"color":"#ff8800","position":0.4},{"color":"#ff8800","position":1}])");
    stops->removeStop(0);
    EXPECT_EQ(stops->stopRows().size(), 2);
    stops->useLayerColors();
    // The fallback is the number 1, so a null result means that null itself is stored. With a null
    // fallback a missing value would look the same.
    EXPECT_EQ(panel.settings().value(u"node_c"_qs, u"stops"_qs, Value::number(1)), Value());
    EXPECT_TRUE(stops->stopRows().isEmpty());
    EXPECT_EQ(stops->stopsNote(), u"Uses the layer colors.");
}

// The panel with a live preview of the effect, on the main window's palette.
constexpr char kScene[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Velmora.ViewKit
import Velmora.ShaderViews
Rectangle {
    id: scene
    required property QtObject host
    required property QtObject appearanceStyle
    property string effect: "lava-lamp-1"
    property bool panelShown: true
    width: 560; height: 900
    color: "#1c1c1e"
    VelmoraEnvironment.atmosphereActivityOverride: true
    Flickable {
        anchors.fill: parent
        contentHeight: panel.implicitHeight + 32
        VelmoraShaderCustomizationControls {
            id: panel
            x: 16; y: 16
            width: 528
            visible: scene.panelShown
            settings: scene.host
            effectID: scene.effect
            style: scene.appearanceStyle
            previewContent: VelmoraShaderLibraryRendererView {
                objectName: "preview"
                effectID: scene.effect
                profileText: scene.host.shaderLibraryProfileRawValue
            }
        }
    }
}
)";

// The view is declared last and so destroyed first, which means its bindings do not outlive the
// host and the style they read.
struct PanelScene {
    Host host;
    Style style;
    velmora::testing::QmlOffscreen view;
    bool load()
    {
        // The engine needs the symbol images before the source is loaded, since the scene's items
        // can ask for them while they are created.
        velmora_symbol_image::install(view.engine());
        if (!view.loadSource(kScene, {{u"host"_qs, QVariant::fromValue<QObject*>(&host)},
                                      {u"appearanceStyle"_qs, QVariant::fromValue<QObject*>(&style)}},
                             QSize(560, 900))) {
            // The function returns a bool, so it records the failure itself with the QML errors,
            // and the caller's ASSERT then ends the test.
            ADD_FAILURE() << view.errors().join('\n').toStdString();
            return false;
        }
        return true;
    }
    VelmoraShaderCustomizationControlsModel* model() const
    {
        auto* panel = view.find(u"VelmoraShaderCustomizationControls"_qs);
        return panel ? panel->property("model").value<VelmoraShaderCustomizationControlsModel*>() : nullptr;
    }
    // The first visible item of a name below `under`.
    QQuickItem* shown(const QString& name, QQuickItem* under = nullptr) const
    {
        // The search goes level by level, so of several items with one name the nearest to the
        // start is found. An item under a hidden parent counts as hidden in Qt Quick, and the
        // result is null when nothing visible matches.
        QQuickItem* root = under ? under : view.root();
        QList<QQuickItem*> queue{root};
        while (!queue.isEmpty()) {
            QQuickItem* item = queue.takeFirst();
            if (item->objectName() == name && item->isVisible())
                return item;
            queue.append(item->childItems());
        }
        return nullptr;
    }
    QRectF sceneRect(QQuickItem* item) const
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
};

TEST(ShaderCustomizationControlsView, ShowsEachStateByName)
{
    // The second effect has no description, so the same scene can show the cards first and the
    // load failure after a change of effect.
    LoaderScope loader([](const QString& id) -> std::optional<VelmoraShaderEffectMetadata> {
        if (id == u"lava-lamp-2")
            return std::nullopt;
        return fixtureMetadata(id);
    });
    PanelScene scene;
    ASSERT_TRUE(scene.load());
    auto* model = scene.model();
    ASSERT_TRUE(model);
    ASSERT_TRUE(runEventLoopUntil([&] { return model->showsCards(); }, std::chrono::seconds(10)));
    // The model being ready is not enough: the QML items for the cards and editors are waited for
    // separately.
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"ShaderPropertyEditor.size"_qs) != nullptr; },
                                  std::chrono::seconds(10)));
    for (const char* name : {"ShaderCustomization.Preview", "ShaderCustomization.Animate", "ShaderCustomization.Speed",
                             "ShaderCustomization.ResetMotion", "ShaderCustomization.Heading",
                             "ShaderCustomization.ResetAll", "ShaderLayerCard.node_a", "ShaderLayerCard.node_b",
                             "ShaderLayerCard.node_c"})
        EXPECT_TRUE(scene.shown(QString::fromLatin1(name))) << name;
    // None of these applies yet. No value follows the pointer, the load succeeded and nothing has
    // been reset.
    for (const char* name : {"ShaderCustomization.Pointer", "ShaderCustomization.ReducedMotion",
                             "ShaderCustomization.LoadFailure", "ShaderCustomization.Loading", "ShaderCustomization.Status"})
        EXPECT_FALSE(scene.shown(QString::fromLatin1(name))) << name;
    // The preview is 124 high across the panel; the cards take the panel's width; the first card is
    // open (its editors show), the others closed.
    auto* preview = scene.shown(u"ShaderCustomization.Preview"_qs);
    EXPECT_EQ(preview->height(), 124);
    EXPECT_EQ(preview->width(), 528);
    auto* first = scene.shown(u"ShaderLayerCard.node_a"_qs);
    auto* second = scene.shown(u"ShaderLayerCard.node_b"_qs);
    EXPECT_EQ(first->width(), 528);
    // The open card must be clearly taller than a closed one. The margin of 100 keeps a small
    // difference in header height from passing.
    EXPECT_GT(first->height(), second->height() + 100);
    EXPECT_TRUE(scene.shown(u"ShaderPropertyEditor.top"_qs, first));
    EXPECT_FALSE(scene.shown(u"ShaderPropertyEditor.centre"_qs, second));
    EXPECT_TRUE(scene.shown(u"groupHeading"_qs, first));
    EXPECT_TRUE(scene.shown(u"description"_qs, first));
    // The whole header label opens a card.
    auto* expand = scene.shown(u"expand"_qs, second);
    ASSERT_TRUE(expand);
    EXPECT_GT(expand->width(), 300);
    // The click goes to the middle of the label, so it fails if just a small part of the header
    // reacts.
    scene.view.click(scene.sceneRect(expand).center());
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"ShaderPropertyEditor.centre"_qs, second) != nullptr; },
                                  std::chrono::seconds(5)));
    scene.view.saveScreenshot(u"shader_customization_cards"_qs);
    scene.view.grab().save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_cards.png"_qs);

    // A refused number shows its message under the slider and the stored value stays.
    auto* size = model->cardModels()[0]->editors()[0]->number();
    // The size control allows 0 to 1, so 7 is refused. No entry is created, as the check on the
    // profile below shows.
    size->editText(u"7"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"error"_qs, scene.shown(u"ShaderPropertyEditor.size"_qs)); },
                                  std::chrono::seconds(5)));
    EXPECT_FALSE(scene.host.profile().effects.contains(u"lava-lamp-1"_qs));
    // So does a refused colour under its field. Both read in the error colour over whatever shows
    // through the appearance page's card.
    editorOf(model->cardModels()[0], u"top"_qs)->color()->enterText(u"nope"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"error"_qs, scene.shown(u"ShaderPropertyEditor.top"_qs)); },
                                  std::chrono::seconds(5)));
    {
        scene.view.grab();
        const QStringList faults = velmora::testing::unreadableOverBackdrops(
            scene.shown(u"VelmoraShaderCustomizationControls"_qs), velmora::testing::Placement::inCard, {u"error"_qs});
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
    // The position follows the pointer: its response group shows, closed, then open.
    auto* centre = model->cardModels()[1]->editors()[0];
    centre->pick(1);
    centre->toggleGroup();
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"ShaderPropertyEditor.smoothing"_qs) != nullptr; },
                                  std::chrono::seconds(5)));
    // This item was among the hidden ones at the start; picking the pointer response brings it
    // into view.
    EXPECT_TRUE(scene.shown(u"ShaderCustomization.Pointer"_qs));
    // Colour stops with two stops.
    model->cardModels()[2]->toggleExpanded();
    auto* stops = model->cardModels()[2]->editors()[0];
    stops->addStop();
    stops->addStop();
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"ShaderColorStop.1"_qs) != nullptr; }, std::chrono::seconds(5)));
    // The Flickable is the first child of the scene's root item.
    auto* flick = qobject_cast<QQuickItem*>(scene.view.root()->childItems().value(0));
    ASSERT_TRUE(flick);
    // The view has not been scrolled, so the card's top in the scene is also its place in the
    // content. Subtracting 16 leaves the card 16 pixels below the upper edge; the position goes
    // back to 0 after the screenshot.
    flick->setProperty("contentY", scene.sceneRect(scene.shown(u"ShaderLayerCard.node_b"_qs)).top() - 16);
    scene.view.grab().save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_controls.png"_qs);
    flick->setProperty("contentY", 0);

    // Reset all: the status line.
    model->resetAll();
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"ShaderCustomization.Status"_qs) != nullptr; },
                                  std::chrono::seconds(5)));

    // Another effect whose description cannot be read: a fresh panel state with "Try again".
    scene.view.root()->setProperty("effect", u"lava-lamp-2"_qs);
    ASSERT_TRUE(runEventLoopUntil([&] { return scene.shown(u"ShaderCustomization.LoadFailure"_qs) != nullptr; },
                                  std::chrono::seconds(10)));
    // The status belonged to the earlier effect and must not stand beside the new effect's
    // failure.
    EXPECT_FALSE(scene.shown(u"ShaderCustomization.Status"_qs));
    EXPECT_FALSE(scene.shown(u"ShaderCustomization.Cards"_qs));
    scene.view.grab().save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_load_failure.png"_qs);
}

// The appearance block of the settings page hosts the panel for the chosen shader style, and
// makes a new one with fresh state for another style.
constexpr char kSettings[] = R"(
import QtQuick
import Velmora.Atmosphere
Rectangle {
    required property QtObject host
    required property QtObject appearanceStyle
    width: 560; height: 900
    color: "#1c1c1e"
    VelmoraAtmosphereSettingsControls {
        x: 16; y: 16
        width: 528
        settings: host
        style: appearanceStyle
    }
}
)";

TEST(ShaderCustomizationControlsView, TheAppearanceBlockHostsThePanelOfTheChosenStyle)
{
    // No description loads here, because the test is about who hosts the panel. The motion
    // settings it uses work without one.
    LoaderScope loader([](const QString&) { return std::nullopt; });
    Host host;
    Style style;
    velmora::testing::QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kSettings, {{u"host"_qs, QVariant::fromValue<QObject*>(&host)},
                                            {u"appearanceStyle"_qs, QVariant::fromValue<QObject*>(&style)}},
                                QSize(560, 900)))
        << view.errors().join('\n').toStdString();
    // The panel is looked up on every call because a change of style replaces it. A hidden panel
    // counts as none.
    const auto panel = [&]() -> VelmoraShaderCustomizationControlsModel* {
        auto* item = view.find(u"VelmoraShaderCustomizationControls"_qs);
        return item && item->isVisible() ? item->property("model").value<VelmoraShaderCustomizationControlsModel*>()
                                         : nullptr;
    };
    ASSERT_TRUE(runEventLoopUntil([&] { return panel() && panel()->showsLoadFailure(); }, std::chrono::seconds(10)));
    EXPECT_EQ(panel()->effectID(), u"lava-lamp-2");
    // The panel must work on the very object given to the appearance block, so that its edits
    // reach the stored settings.
    EXPECT_EQ(panel()->settings(), &host);
    auto* slot = view.find(u"Appearance.ShaderCustomizationSlot"_qs);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->width(), 528);
    // The slot takes its height from the panel inside it; an empty or collapsed slot would fail
    // here.
    EXPECT_GT(slot->height(), 100);
    panel()->setAnimationEnabled(false);
    EXPECT_FALSE(host.profile().settings(u"lava-lamp-2"_qs).animationEnabled) << "the panel writes to the host";
    panel()->resetMotionSettings();
    // The status line is left showing on purpose, so that its absence in the next panel proves
    // fresh state.
    EXPECT_TRUE(panel()->showsStatus());
    view.grab().save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_in_settings.png"_qs);

    // A QPointer turns null if the old panel is deleted in the meantime, so the later comparison
    // does not depend on a dangling address.
    QPointer<VelmoraShaderCustomizationControlsModel> first = panel();
    host.atmosphereStyleRawValue = u"lava-lamp-3"_qs;
    // The member was assigned directly, so the bindings learn of the new style from this signal.
    emit host.changed();
    ASSERT_TRUE(runEventLoopUntil([&] { return panel() && panel()->effectID() == u"lava-lamp-3"; }, std::chrono::seconds(10)));
    EXPECT_NE(panel(), first.data());
    EXPECT_FALSE(panel()->showsStatus()) << "a new panel starts with fresh state";

    // Not a shader style: no panel.
    host.atmosphereStyleRawValue = u"auroraPayday"_qs;
    emit host.changed();
    ASSERT_TRUE(runEventLoopUntil([&] { return !panel(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(slot->isVisible());
}

// The active QTimers below an object.
int runningTimers(QObject* root)
{
    // The search covers children at every depth, and each active timer adds one to the count.
    int running = 0;
    for (auto* timer : root->findChildren<QTimer*>())
        running += timer->isActive();
    return running;
}

TEST(ShaderCustomizationControlsView, AClosedPanelCostsNoFrames)
{
    REQUIRE_GPU();
    LoaderScope loader;
    PanelScene scene;
    ASSERT_TRUE(scene.load());
    auto* renderer = qobject_cast<VelmoraShaderLibraryRenderer*>(scene.view.find(u"shaderLibraryRenderer"_qs));
    ASSERT_TRUE(renderer) << "the panel shows no live preview";
    // Two frames show that the preview is really running, where a single one could be a still
    // picture.
    ASSERT_TRUE(runEventLoopUntil([&] { return renderer->framesShown() >= 2; }, std::chrono::seconds(60)))
        << renderer->presentation()->errorMessage().toStdString();
    EXPECT_TRUE(renderer->animating());
    scene.view.grab().save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_preview.png"_qs);

    scene.view.root()->setProperty("panelShown", false);
    // Hiding the panel does not cut short a frame that is being drawn. The count is taken after
    // rendering has ended, or that last frame would look like one drawn while hidden.
    ASSERT_TRUE(runEventLoopUntil([&] { return !renderer->presentation()->rendering(); }, std::chrono::seconds(30)));
    const int shown = renderer->framesShown();
    EXPECT_FALSE(renderer->animating());
    // With a running animation, 800 ms would bring further frames, so an unchanged count means
    // that drawing has stopped.
    runEventLoopFor(std::chrono::milliseconds(800));
    EXPECT_EQ(renderer->framesShown(), shown);
    EXPECT_EQ(runningTimers(scene.view.root()), 0);

    // Shown again, it draws again.
    scene.view.root()->setProperty("panelShown", true);
    // The count must rise above the one taken while hidden, so an old frame still on screen does
    // not satisfy the wait.
    ASSERT_TRUE(runEventLoopUntil([&] { return renderer->framesShown() > shown; }, std::chrono::seconds(60)));
}

// Run by the next test under an X server on the OpenGL scene graph: a colour picked in the panel
// reaches the live preview, whose drawn frame changes.
TEST(ShaderCustomizationOpenGlFrames, DISABLED_APickedColourChangesTheLiveView)
{
    {
        // The block destroys the scene before the success line is printed, so that line also says
        // that tearing down the OpenGL scene went through. A failed ASSERT leaves the function and
        // the line is missing.
        PanelScene scene;
        ASSERT_TRUE(scene.load());
        // On the software scene graph the comparison would not test the OpenGL path at all.
        ASSERT_NE(scene.view.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        auto* model = scene.model();
        auto* renderer = qobject_cast<VelmoraShaderLibraryRenderer*>(scene.view.find(u"shaderLibraryRenderer"_qs));
        ASSERT_TRUE(model && renderer);
        ASSERT_TRUE(runEventLoopUntil([&] { return model->showsCards() && renderer->framesShown() >= 2; },
                                      std::chrono::seconds(60)))
            << renderer->presentation()->errorMessage().toStdString();
        // Hold the effect still so that only the colour can change the frame.
        model->setAnimationEnabled(false);
        runEventLoopFor(std::chrono::milliseconds(500));
        // The pause before this gives the changed setting time to reach the renderer; then the
        // last frame has to finish before the picture is taken.
        ASSERT_TRUE(runEventLoopUntil([&] { return !renderer->presentation()->rendering(); }, std::chrono::seconds(30)));
        auto* preview = scene.shown(u"ShaderCustomization.Preview"_qs);
        ASSERT_TRUE(preview);
        // Four pixels are left out on every side, so the preview's edge does not enter the
        // comparison.
        const QRect area = scene.sceneRect(preview).toAlignedRect().adjusted(4, 4, -4, -4);
        const QImage before = scene.view.grab().copy(area);
        before.save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_opengl_before.png"_qs);

        // The first layer's first colour, through the colour editor's typed text.
        VelmoraShaderColorEditorModel* color = nullptr;
        // Cards and editors are walked in order and the first colour editor found is kept; the
        // check for null stops later ones from replacing it.
        for (auto* card : model->cardModels()) {
            card->appear();
            for (auto* editor : card->editors())
                if (!color && editor->color())
                    color = editor->color();
        }
        ASSERT_TRUE(color) << "the effect has no colour control";
        // The count is read before the edit, so a frame drawn straight after it is not missed.
        const int framesBefore = renderer->framesShown();
        color->enterText(u"#ff0000"_qs);
        ASSERT_FALSE(color->showsError());
        // Both conditions are needed: a new frame must have been shown, and none may still be in
        // work, or the picture could catch an intermediate state.
        ASSERT_TRUE(runEventLoopUntil([&] { return renderer->framesShown() > framesBefore && !renderer->presentation()->rendering(); },
                                      std::chrono::seconds(120)))
            << renderer->presentation()->errorMessage().toStdString();
        EXPECT_FALSE(renderer->showsNotice()) << renderer->noticeText().toStdString();
        runEventLoopFor(std::chrono::milliseconds(200));
        const QImage after = scene.view.grab().copy(area);
        after.save(velmora::testing::shaderViewsScreenshotFolder() + u"/shader_customization_opengl_after.png"_qs);
        int changed = 0, samples = 0;
        // Every fourth pixel in both directions is compared. For a preview of 528 by 124 less the
        // margins that is 130 by 29, or 3770 samples at one device pixel per unit.
        for (int y = 0; y < before.height(); y += 4)
            for (int x = 0; x < before.width(); x += 4) {
                ++samples;
                const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
                // The sum of the three channel differences is compared with 24 before the
                // addition, so each sample adds 0 or 1. Differences of 14, 0 and 8 make 22 and
                // count as unchanged; a sum of 25 counts.
                changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
            }
        // More than a twentieth of the samples must differ. With 3770 samples the limit is 188, so
        // at least 189 have to change.
        EXPECT_GT(changed, samples / 20) << changed << " of " << samples << " samples changed";
    }
    // The parent test searches the output for this line, and the flush makes sure that it has left
    // the buffer.
    std::printf("velmora-shader-panel-opengl: ok\n");
    std::fflush(stdout);
}

TEST(ShaderCustomizationOpenGl, APickedColourChangesTheLiveView)
{
    REQUIRE_GPU();
    velmora::testing::VirtualDisplay display;
    // Without a virtual display there is nothing to draw on, so the test is skipped with the
    // reason instead of failing.
    if (!display.problem.isEmpty())
        GTEST_SKIP() << "The OpenGL scene graph is not tested: " << display.problem.toStdString();
    // The child gets an empty cache folder of its own, so results cached by earlier runs cannot
    // affect it. The folder is removed when this object goes out of scope.
    QTemporaryDir caches;
    auto environment = display.openGlEnvironment();
    environment.insert(u"XDG_CACHE_HOME"_qs, caches.path());
    // The DISABLED_ prefix keeps the frame test out of a normal run, so it is named here in full
    // and run in a process with the OpenGL environment.
    const auto run = velmora::testing::runSelf(
        u"ShaderCustomizationOpenGlFrames.DISABLED_APickedColourChangesTheLiveView"_qs, environment);
    std::printf("%s\n", run.output.toLocal8Bit().constData());
    // An exit code of 0 could also come from a run in which no test matched the name. The printed
    // line checked next shows that the body ran to its end.
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"velmora-shader-panel-opengl: ok"_qs)) << run.output.toStdString();
}

} // namespace

#include "velmora_shader_customization_controls_test.moc"
