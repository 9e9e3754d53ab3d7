// The theme picker over a host that keeps the stored style and shader library profile: its
// families, cards, badges and variant panels, what a choice writes, and the picker on screen,
// found by object name, clicked, and drawing no live animation.

#include "VelmoraRelay/atmosphere/atmosphere_renderer_surface.h"
#include "VelmoraRelay/atmosphere/atmosphere_theme_library.h"
#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/atmosphere/velmora_atmosphere_theme_picker_model.h"
#include "VelmoraRelay/atmosphere/velmora_theme_thumbnail.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"
#include "VelmoraRelay/shader_views/velmora_shader_theme_library.h"

#include "atmosphere_frame_checks.h"
#include "support/qml_offscreen.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace velmora {
namespace {

using Model = VelmoraAtmosphereThemePickerModel;
using testing::QmlOffscreen;

class StoredTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString atmosphereStyleRawValue MEMBER style WRITE setStyle NOTIFY changed)
    Q_PROPERTY(QString shaderLibraryProfileRawValue MEMBER profile WRITE setProfile NOTIFY changed)
    Q_PROPERTY(QString customAuroraProfileRawValue MEMBER customProfile NOTIFY changed)

public:
    QString style = QStringLiteral("customAurora");
    QString profile = QStringLiteral("{}");
    QString customProfile;
    // Names of the setters called, in call order, so a test can check both what was written and
    // which came first.
    QStringList writes;

    // Logs and signals even when the value is unchanged, so a repeated choice still shows up as a
    // write.
    void setStyle(const QString& v)
    {
        style = v;
        writes << QStringLiteral("style");
        emit changed();
    }
    void setProfile(const QString& v)
    {
        profile = v;
        writes << QStringLiteral("profile");
        emit changed();
    }
    // Parses the profile afresh on each call. Text that is not a JSON object, or has no
    // selectedVariants entry, gives an empty object, so a lookup in it yields an empty string
    // instead of failing.
    QJsonObject variants() const
    {
        return QJsonDocument::fromJson(profile.toUtf8()).object().value(QStringLiteral("selectedVariants")).toObject();
    }

signals:
    void changed();
};

// The pictures the picker's shared cache draws go below a home of this binary's own.
class PictureHome : public ::testing::Environment {
public:
    // Runs once before the first test of the binary and is undone after the last, so the tests
    // share one picture cache and later ones can reuse what earlier ones drew.
    void SetUp() override { m_home = std::make_unique<testing::TempHome>(); }
    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<testing::TempHome> m_home;
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the environment and deletes it, so it must not be deleted here; the variable exists
// only to make the call happen.
[[maybe_unused]] const auto* const kPictureHome = ::testing::AddGlobalTestEnvironment(new PictureHome);

class ThemePicker : public ::testing::Test {
protected:
    // Called once before the first test of the suite, not before each one.
    static void SetUpTestSuite() { installShaderThemeLibrary(); }
};

// Finds the row that holds the card of a family, since rows are grouped by position and not keyed
// by family. An unknown family gives an empty map.
QVariantMap rowOf(const QVariantList& rows, const QString& familyID)
{
    for (const QVariant& row : rows) {
        for (const QVariant& card : row.toMap().value(QStringLiteral("cards")).toList()) {
            if (card.toMap().value(QStringLiteral("familyID")) == familyID)
                return row.toMap();
        }
    }
    return {};
}

// Narrows the row found by rowOf to the one card. With no such row the card list is empty, so the
// result is an empty map and value() on it returns an invalid QVariant.
QVariantMap cardOf(const QVariantList& rows, const QString& familyID)
{
    for (const QVariant& card : rowOf(rows, familyID).value(QStringLiteral("cards")).toList()) {
        if (card.toMap().value(QStringLiteral("familyID")) == familyID)
            return card.toMap();
    }
    return {};
}

TEST_F(ThemePicker, FamiliesInCatalogOrder)
{
    QStringList ids;
    QList<qsizetype> counts;
    for (const auto& family : Model::families()) {
        ids << family.id;
        counts << family.styles.size();
    }
    QStringList expected{QStringLiteral("customAurora"), QStringLiteral("toxic-bloom"), QStringLiteral("rolling-shadows"),
                         QStringLiteral("magnified-pixels"), QStringLiteral("soft-prism"), QStringLiteral("color-stream"),
                         QStringLiteral("dark-and-stormy"), QStringLiteral("lava-lamp"),
                         QStringLiteral("watercolor-on-paper"), QStringLiteral("gradient-grid")};
    // Matches the ids above position by position: seven families of one style, then six lava
    // lamps, nine watercolours and nine gradient grids.
    QList<qsizetype> expectedCounts{1, 1, 1, 1, 1, 1, 1, 6, 9, 9};
    // The Holographic Weave joins last once its background is part of the program.
    if (Model::offersHolographicWeave()) {
        expected << QStringLiteral("holographic-weave");
        expectedCounts << 1;
    }
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(counts, expectedCounts);
    // Position 7 is the first family with more than one style. Its title has no number, unlike the
    // title of a single variant such as Lava Lamp 3.
    EXPECT_EQ(Model::families()[7].title, QStringLiteral("Lava Lamp"));
    EXPECT_EQ(Model::familyID(VelmoraAtmosphereStyle::lavaLamp3), QStringLiteral("lava-lamp"));
    EXPECT_EQ(Model::familyID(VelmoraAtmosphereStyle::darkAndStormy1), QStringLiteral("dark-and-stormy"));
    // A style outside the families gets its own raw value as family ID, so it matches no card.
    EXPECT_EQ(Model::familyID(VelmoraAtmosphereStyle::auroraTide), QStringLiteral("auroraTide"));
}

TEST_F(ThemePicker, ChoosingRemembersTheVariantOfEachFamily)
{
    StoredTheme host;
    // The effects entry is there to prove that a choice edits selectedVariants inside the existing
    // profile and does not write a new profile over it.
    host.profile = QStringLiteral(R"({"effects":{"lava-lamp-3":{"speed":2}},"selectedVariants":{}})");
    Model model;
    model.setSettings(&host);

    model.select(QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(host.style, QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(host.variants().value(QStringLiteral("lava-lamp")).toString(), QStringLiteral("lava-lamp-3"));
    // The effects' own settings pass through untouched.
    EXPECT_TRUE(QJsonDocument::fromJson(host.profile.toUtf8()).object().value(QStringLiteral("effects")).toObject().contains(
        QStringLiteral("lava-lamp-3")))
        << host.profile.toStdString();

    // Leaving Lava Lamp 3 for Toxic Bloom remembers both.
    host.writes.clear();
    model.select(QStringLiteral("toxic-bloom"));
    // The order is part of the check: the profile goes first, so by the time the style changes,
    // the variant being left is already stored. Each write emits changed on its own.
    EXPECT_EQ(host.writes, (QStringList{QStringLiteral("profile"), QStringLiteral("style")}));
    EXPECT_EQ(host.variants().value(QStringLiteral("lava-lamp")).toString(), QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(host.variants().value(QStringLiteral("toxic-bloom")).toString(), QStringLiteral("toxic-bloom"));
    // The Lava Lamp card brings its third variant back.
    EXPECT_EQ(cardOf(model.rows(), QStringLiteral("lava-lamp")).value(QStringLiteral("previewStyle")),
              QStringLiteral("lava-lamp-3"));

    // Choosing the Aurora writes both again but adds no family entry.
    host.writes.clear();
    model.select(QStringLiteral("customAurora"));
    EXPECT_EQ(host.writes, (QStringList{QStringLiteral("profile"), QStringLiteral("style")}));
    // Only the shader families are remembered; the Aurora has a single style outside the shader
    // library.
    EXPECT_FALSE(host.variants().contains(QStringLiteral("customAurora")));

    // A text that names no style changes nothing.
    host.writes.clear();
    // Differs from a valid raw value only in its capitals, which is enough for the lookup to miss.
    model.select(QStringLiteral("Lava-Lamp-3"));
    EXPECT_TRUE(host.writes.isEmpty());
}

TEST_F(ThemePicker, PreferredStyleOfAFamily)
{
    // Lava Lamp again, picked by its position in the catalogue.
    const auto lava = Model::families()[7];
    using S = VelmoraAtmosphereStyle;
    struct Case {
        const char* name;
        S selected;
        QHash<QString, QString> variants;
        S expected;
    };
    // The order of precedence: the selected style wins if it belongs to the family, then the
    // remembered one, then the first. A remembered value counts only if it is one of the family's
    // own styles, so gradient-grid-4 and lava-lamp-9, which is past the sixth variant, both end at
    // lavaLamp1.
    const Case cases[] = {
        {"the selected style", S::lavaLamp5, {{QStringLiteral("lava-lamp"), QStringLiteral("lava-lamp-2")}}, S::lavaLamp5},
        {"the remembered one", S::customAurora, {{QStringLiteral("lava-lamp"), QStringLiteral("lava-lamp-2")}}, S::lavaLamp2},
        {"another family's id", S::customAurora, {{QStringLiteral("lava-lamp"), QStringLiteral("gradient-grid-4")}}, S::lavaLamp1},
        {"no such effect", S::customAurora, {{QStringLiteral("lava-lamp"), QStringLiteral("lava-lamp-9")}}, S::lavaLamp1},
        {"nothing remembered", S::toxicBloom, {}, S::lavaLamp1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::preferredStyle(lava, c.selected, c.variants), c.expected) << c.name;
}

TEST_F(ThemePicker, CardsBadgesAndPanels)
{
    StoredTheme host;
    Model model;
    model.setSettings(&host);
    model.setAvailableWidth(612);
    // Two cards share the width less a gap of 12: (612 - 12) / 2 = 300.
    EXPECT_EQ(model.cardWidth(), 300);

    struct Case {
        const char* style;
        const char* selectedFamily;
        // The key of the row under which the panel opens, or -1 for none.
        int panelRow;
        const char* counter;
    };
    // A row's key is the index of its first family. Lava Lamp is family 7, in the pair 6 and 7, so
    // its panel opens under key 6; families 8 and 9 share key 8. Families with one style have
    // nothing to vary and open no panel.
    const Case cases[] = {
        {"customAurora", "customAurora", -1, ""},
        {"toxic-bloom", "toxic-bloom", -1, ""},
        {"dark-and-stormy-1", "dark-and-stormy", -1, ""},
        {"lava-lamp-3", "lava-lamp", 6, "3 / 6"},
        {"watercolor-on-paper-7", "watercolor-on-paper", 8, "7 / 9"},
        {"gradient-grid-9", "gradient-grid", 8, "9 / 9"},
        // A style that belongs to no family: no card selected, no panel.
        {"auroraTide", "", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Assigning the field skips setStyle, so changed has to be emitted by hand for the model
        // to hear of the new style.
        host.style = QString::fromLatin1(c.style);
        emit host.changed();
        const QVariantList rows = model.rows();
        int selectedCards = 0;
        int panels = 0;
        for (const QVariant& r : rows) {
            const QVariantMap row = r.toMap();
            for (const QVariant& card : row.value(QStringLiteral("cards")).toList()) {
                const QVariantMap m = card.toMap();
                if (m.value(QStringLiteral("isSelected")).toBool()) {
                    ++selectedCards;
                    // Checked on each selected card, so a wrong card fails here and a missing or
                    // second one fails at the count after the loop.
                    EXPECT_EQ(m.value(QStringLiteral("familyID")).toString(), QString::fromLatin1(c.selectedFamily));
                    EXPECT_EQ(m.value(QStringLiteral("accessibleValue")).toString(), QStringLiteral("Selected"));
                }
            }
            if (row.value(QStringLiteral("showsPanel")).toBool()) {
                ++panels;
                EXPECT_EQ(row.value(QStringLiteral("key")).toInt(), c.panelRow);
                const QVariantMap panel = row.value(QStringLiteral("panel")).toMap();
                EXPECT_EQ(panel.value(QStringLiteral("counterText")).toString(), QString::fromLatin1(c.counter));
                EXPECT_EQ(panel.value(QStringLiteral("objectName")).toString(),
                          QStringLiteral("Appearance.Theme.Variants.") + QString::fromLatin1(c.selectedFamily));
                const QVariantList chips = panel.value(QStringLiteral("chips")).toList();
                int selectedChips = 0;
                for (qsizetype n = 0; n < chips.size(); ++n) {
                    const QVariantMap chip = chips[n].toMap();
                    // Chips count from one and are padded to two digits, so index 0 reads 01,
                    // while selectedIndex below stays zero based.
                    EXPECT_EQ(chip.value(QStringLiteral("numberText")).toString(),
                              QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0')));
                    if (chip.value(QStringLiteral("isSelected")).toBool()) {
                        ++selectedChips;
                        EXPECT_EQ(chip.value(QStringLiteral("rawValue")).toString(), QString::fromLatin1(c.style));
                        EXPECT_EQ(panel.value(QStringLiteral("selectedIndex")).toInt(), n);
                    }
                }
                // A panel opens only for the selected family, so one of its chips has to be the
                // current style, never none or two.
                EXPECT_EQ(selectedChips, 1);
            }
        }
        EXPECT_EQ(selectedCards, *c.selectedFamily ? 1 : 0);
        EXPECT_EQ(panels, c.panelRow >= 0 ? 1 : 0);
    }

    // The loop ends on auroraTide with an empty profile, so these cards are checked with nothing
    // selected and no variant remembered.
    const QVariantList rows = model.rows();
    const QVariantMap aurora = cardOf(rows, QStringLiteral("customAurora"));
    EXPECT_EQ(aurora.value(QStringLiteral("objectName")), QStringLiteral("Appearance.Theme.customAurora"));
    EXPECT_EQ(aurora.value(QStringLiteral("previewKind")), QStringLiteral("aurora"));
    EXPECT_FALSE(aurora.value(QStringLiteral("showsBadge")).toBool());
    // A family of one style describes itself with its subtitle, while a family of several uses its
    // badge text as the hint, as the watercolour card shows below.
    EXPECT_EQ(aurora.value(QStringLiteral("accessibleHint")), subtitle(VelmoraAtmosphereStyle::customAurora));
    const QVariantMap watercolor = cardOf(rows, QStringLiteral("watercolor-on-paper"));
    EXPECT_EQ(watercolor.value(QStringLiteral("objectName")), QStringLiteral("Appearance.Theme.watercolor-on-paper-1"));
    EXPECT_EQ(watercolor.value(QStringLiteral("previewKind")), QStringLiteral("thumbnail"));
    EXPECT_EQ(watercolor.value(QStringLiteral("badgeText")), QStringLiteral("9 variations"));
    EXPECT_EQ(watercolor.value(QStringLiteral("accessibleHint")), QStringLiteral("9 variations"));
    // Five rows of two; with the Holographic Weave a sixth holds it alone, beside a filler.
    EXPECT_EQ(rows.size(), Model::offersHolographicWeave() ? 6 : 5);
    EXPECT_EQ(rows.last().toMap().value(QStringLiteral("showsFiller")).toBool(), Model::offersHolographicWeave());

    // The prefix replaces the whole leading part of the names, and rows asked for afterwards carry
    // it. The variant suffix stays the same.
    model.setAccessibilityPrefix(QStringLiteral("Onboarding.Shader"));
    EXPECT_EQ(cardOf(model.rows(), QStringLiteral("lava-lamp")).value(QStringLiteral("objectName")),
              QStringLiteral("Onboarding.Shader.lava-lamp-1"));
}

// The root exposes the host, prefix, heading and description as properties so that a test can
// change them while the picker is showing. The picker is 520 wide inside a window of 560, which
// fixes the card sizes checked below. The activity override is set to true, so the stillness
// checks are made with that setting in force.
constexpr char kPickerScene[] = R"(
import QtQuick
import Velmora.ViewKit
import Velmora.Atmosphere
Rectangle {
    id: scene
    width: 560; height: 1000
    color: "#0b0d12"
    property QtObject host
    property string prefix: "Appearance.Theme"
    property bool heading: true
    property bool description: false
    VelmoraEnvironment.atmosphereActivityOverride: true
    VelmoraAtmosphereThemePicker {
        objectName: "picker"
        x: 20; y: 16
        width: 520
        settings: scene.host
        accessibilityPrefix: scene.prefix
        showsHeading: scene.heading
        showsSelectedDescription: scene.description
    }
}
)";

// Walks the visual tree depth first, parent before children, and includes the starting item.
// Hidden items are collected as well, so callers that care must check isVisible themselves.
template <class T>
void collect(QQuickItem* item, QList<T*>& found)
{
    if (auto* match = qobject_cast<T*>(item))
        found << match;
    for (QQuickItem* child : item->childItems())
        collect(child, found);
}

template <class T>
QList<T*> itemsOf(QQuickItem* root)
{
    QList<T*> found;
    collect(root, found);
    return found;
}

// Clicks are given in scene coordinates, so the centre is mapped out of the item's own system.
QPointF centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

// Waits until every shader effect picture shown has been drawn and kept.
bool picturesShown(QQuickItem* root)
{
    // qWaitFor keeps the event loop running between polls, which lets the pictures finish. The
    // tree is searched again on each poll, so items that appear or vanish meanwhile are handled.
    // The limit is 180 seconds, and the result is false if it runs out.
    return QTest::qWaitFor(
        [&] {
            for (QQuickItem* item : itemsOf<QQuickItem>(root)) {
                // Hidden thumbnails are skipped, since waiting for them could hold up the whole
                // check. If none is visible the wait succeeds at once.
                if (item->objectName() != u"VelmoraThemeThumbnail" || !item->isVisible())
                    continue;
                auto* thumbnail = item->property("model").value<VelmoraThemeThumbnailModel*>();
                // A model that is not there yet counts as not ready, so the wait goes on instead
                // of following a null pointer.
                if (!thumbnail || !thumbnail->showsImage())
                    return false;
            }
            return true;
        },
        180000);
}

TEST_F(ThemePicker, OnScreenByObjectName)
{
    // Declared before the view so that it is destroyed after it; the scene holds a plain pointer
    // to it.
    StoredTheme host;
    QmlOffscreen view;
    // Installed on the engine before the scene loads, so the symbols are available to the first
    // items created.
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPickerScene, {{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)}}, QSize(560, 1000)))
        << view.errors().join('\n').toStdString();
    QQuickItem* picker = view.find(QStringLiteral("picker"));
    ASSERT_TRUE(picker);

    QQuickItem* aurora = view.find(QStringLiteral("Appearance.Theme.customAurora"));
    QQuickItem* toxic = view.find(QStringLiteral("Appearance.Theme.toxic-bloom"));
    QQuickItem* lava = view.find(QStringLiteral("Appearance.Theme.lava-lamp-1"));
    ASSERT_TRUE(aurora && toxic && lava);
    // Two to a row, each half the width less the spacing, 76 of preview over the title row.
    EXPECT_EQ(aurora->width(), 254);
    // The 76 of preview leave 46 for the title row.
    EXPECT_EQ(aurora->height(), 122);
    // One card plus the gap: 254 + 12 = 266. The equal y that follows shows that both sit in the
    // same row.
    EXPECT_EQ(toxic->mapToScene({}).x() - aurora->mapToScene({}).x(), 266);
    EXPECT_EQ(toxic->mapToScene({}).y(), aurora->mapToScene({}).y());
    EXPECT_EQ(view.find(QStringLiteral("Appearance.Theme.lava-lamp-1.Badge"))->isVisible(), true);
    EXPECT_EQ(view.find(QStringLiteral("Appearance.Theme.customAurora.Badge"))->isVisible(), false);
    // The Aurora is selected at the start and has no variants, so no panel item exists yet.
    EXPECT_FALSE(view.find(QStringLiteral("Appearance.Theme.Variants.lava-lamp")));

    // Nothing in the picker animates: the Aurora is a still frame, the rest are pictures.
    const auto still = [&] {
        for (auto* surface : itemsOf<AuroraPaydaySurface>(picker)) {
            if (surface->animating() || surface->referenceTime() != QVariant(0.0))
                return false;
        }
        for (auto* surface : itemsOf<AtmosphereRendererSurface>(picker)) {
            if (surface->animating())
                return false;
        }
        return true;
    };
    // Having exactly one surface also means that the loop in still() has something to inspect.
    EXPECT_EQ(itemsOf<AuroraPaydaySurface>(picker).size(), 1);
    EXPECT_TRUE(still());
    ASSERT_TRUE(picturesShown(picker));
    view.saveScreenshot(QStringLiteral("theme_picker_aurora_selected"));

    // A click anywhere on the card chooses its family; the panel opens under its row.
    view.click(centreOf(lava));
    // Nothing was remembered for this family, so the click falls to its first variant.
    EXPECT_EQ(host.style, QStringLiteral("lava-lamp-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.find(QStringLiteral("Appearance.Theme.Variants.lava-lamp")); }, 5000));
    // The rows are laid out again in the next frame: the panel sits 14 under the row of the card.
    const auto panelUnderItsRow = [&] {
        // Both items are found again on each poll, because pointers from before the click may
        // belong to items that a new layout has replaced.
        QQuickItem* panel = view.find(QStringLiteral("Appearance.Theme.Variants.lava-lamp"));
        QQuickItem* card = view.find(QStringLiteral("Appearance.Theme.lava-lamp-1"));
        return panel && card && panel->isVisible()
               && panel->mapToScene({}).y() == card->mapToScene({}).y() + card->height() + 14;
    };
    EXPECT_TRUE(QTest::qWaitFor(panelUnderItsRow, 5000));
    // Chips are named under Variant and the panel under Variants, so the two lookups differ by one
    // letter.
    QQuickItem* third = view.find(QStringLiteral("Appearance.Theme.Variant.lava-lamp-3"));
    ASSERT_TRUE(third);
    view.click(centreOf(third));
    EXPECT_EQ(host.style, QStringLiteral("lava-lamp-3"));
    EXPECT_EQ(host.variants().value(QStringLiteral("lava-lamp")).toString(), QStringLiteral("lava-lamp-3"));
    // The click has already reached the host at this point; the counter text shows that the change
    // came back through the model to the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* counter = view.find(QStringLiteral("Appearance.Theme.Variants.lava-lamp.Counter"));
        return counter && counter->property("text").toString() == QStringLiteral("3 / 6");
    }, 5000));
    EXPECT_TRUE(still());
    ASSERT_TRUE(picturesShown(picker));
    view.saveScreenshot(QStringLiteral("theme_picker_lava_lamp_3"));

    // The last family of a long strip: its chip is scrolled into view.
    host.setStyle(QStringLiteral("watercolor-on-paper-9"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.find(QStringLiteral("Appearance.Theme.Variants.watercolor-on-paper")); }, 5000));
    EXPECT_FALSE(view.find(QStringLiteral("Appearance.Theme.Variants.lava-lamp")));
    ASSERT_TRUE(picturesShown(picker));
    QQuickItem* ninth = view.find(QStringLiteral("Appearance.Theme.Variant.watercolor-on-paper-9"));
    // The strip is taken to be two levels above the chip. Another item put between them in the QML
    // would make this measure the wrong one.
    QQuickItem* strip = ninth ? ninth->parentItem()->parentItem() : nullptr;
    ASSERT_TRUE(ninth && strip);
    // In the strip's own coordinates a fully visible chip starts at zero or later and ends within
    // the width. The extra 0.5 allows for rounding at the right edge.
    const QPointF inStrip = ninth->mapToItem(strip, QPointF());
    EXPECT_GE(inStrip.x(), 0);
    EXPECT_LE(inStrip.x() + ninth->width(), strip->width() + 0.5);
    view.saveScreenshot(QStringLiteral("theme_picker_watercolor_9"));

    // Onboarding: its own prefix, no heading, the description of the chosen style under the grid.
    view.root()->setProperty("prefix", QStringLiteral("Onboarding.Shader"));
    view.root()->setProperty("heading", false);
    view.root()->setProperty("description", true);
    host.setStyle(QStringLiteral("customAurora"));
    EXPECT_TRUE(view.find(QStringLiteral("Onboarding.Shader.customAurora")));
    EXPECT_FALSE(view.find(QStringLiteral("VelmoraAtmosphereThemePickerHeading"))->isVisible());
    QQuickItem* description = view.find(QStringLiteral("VelmoraAtmosphereThemePickerDescription"));
    EXPECT_TRUE(description->isVisible());
    EXPECT_EQ(description->property("text").toString(), subtitle(VelmoraAtmosphereStyle::customAurora));
    view.saveScreenshot(QStringLiteral("theme_picker_onboarding"));
}

// Started by the next test on the OpenGL scene graph: the Aurora card shows the user's custom
// aurora as a still, natively drawn frame at time zero.
TEST_F(ThemePicker, DISABLED_AuroraPreviewOnTheOpenGlSceneGraph)
{
    // The DISABLED_ prefix keeps a normal run from executing this body; it needs the OpenGL scene
    // graph that the test below asks for.
    StoredTheme host;
    QmlOffscreen view;
    velmora_symbol_image::install(view.engine());
    ASSERT_TRUE(view.loadSource(kPickerScene, {{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)}}, QSize(560, 1000)))
        << view.errors().join('\n').toStdString();
    QQuickItem* picker = view.find(QStringLiteral("picker"));
    const auto surfaces = itemsOf<AuroraPaydaySurface>(picker);
    ASSERT_EQ(surfaces.size(), 1);
    // Native drawing is what sets this run apart from the offscreen test above, which does not
    // check it.
    EXPECT_TRUE(surfaces.first()->drawsNatively());
    EXPECT_FALSE(surfaces.first()->animating());
    ASSERT_TRUE(picturesShown(picker));
    QQuickItem* preview = view.find(QStringLiteral("Appearance.Theme.customAurora.Preview"));
    ASSERT_TRUE(preview);
    const QImage frame = view.grab();
    // The grab covers the whole window, so the preview's rectangle is cut out in scene
    // coordinates. Otherwise the other cards would count towards the lit share.
    const QPointF at = preview->mapToScene(QPointF());
    const QImage area = frame.copy(QRectF(at, preview->size()).toRect());
    const auto stats = testing::frameStatsOf(area);
    std::printf("velmora-picker aurora preview: lit %.3f\n", stats.litShare);
    // A blank or dark preview would stay below this. More than a twentieth of the area must be
    // lit.
    EXPECT_GT(stats.litShare, 0.05);
    view.saveScreenshot(QStringLiteral("theme_picker_opengl"));
    // The same text is given to runOnOpenGl below, so the two must change together. A failed
    // ASSERT returns before reaching it, and the flush pushes it out of the buffer at once.
    std::printf("velmora-picker-opengl: ok\n");
    std::fflush(stdout);
}

TEST_F(ThemePicker, AuroraPreviewOnTheOpenGlSceneGraph)
{
    // The name has to be the full suite and test name, DISABLED_ included, so renaming the test
    // above means changing this string too.
    testing::runOnOpenGl(QStringLiteral("ThemePicker.DISABLED_AuroraPreviewOnTheOpenGlSceneGraph"), "velmora-picker-opengl: ok");
}

} // namespace
} // namespace velmora

#include "velmora_atmosphere_theme_picker_test.moc"
