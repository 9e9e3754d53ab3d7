/*
 * Checks how the state of an agent integration turns into what the interface draws, without
 * building any view. Most tests fill a small set of flags, turn it into an item through one
 * helper, pass that to a presentation function together with a layout or compact form, and compare
 * the result with a table row or literal values. The later presentation tests also read the
 * variant map made from the same item, because its keys and object names are part of what they pin
 * down. Two tests leave items aside and check the provider styles and the symbol icons with their
 * resource files. The tests share no mutable state here and need no order among themselves.
 */
#include "VelmoraRelay/app/agent_integrations/agent_integration_item.h"
#include "VelmoraRelay/app/agent_integrations/agent_provider_style.h"
#include "VelmoraRelay/app/window/velmora_symbol_icons.h"
#include "VelmoraRelay/view_kit/velmora_symbol_image.h"

#include "model/english_language_scope.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace velmora;
using Layout = AgentIntegrationCardLayout;
using P = AgentIntegrationPresentation;

namespace {

// Flags that a table row can set, each off or empty by default, so that a row names just what
// differs. Designated initializers must follow declaration order in C++, so moving a field here
// can break rows such as {.connected = true, .canForget = true}.
struct Inputs {
    bool enabled = false;
    bool hasAccess = false;
    bool connected = false;
    bool connecting = false;
    bool canForget = false;
    bool unavailable = false;
    QString message;
    bool availability = false;
};

// Copies the flags into an item whose provider id, title and step labels are the same for each
// row. The options and the action menu stay at their defaults, so a test that needs them assigns
// them to the returned item. The id ends up in object names and the title in spoken labels, so
// changing either one breaks expected strings further down.
AgentIntegrationItem item(const Inputs& in)
{
    AgentIntegrationItem i;
    i.providerID = QStringLiteral("claude");
    i.title = QStringLiteral("Claude Code");
    i.enabled = in.enabled;
    i.hasAccess = in.hasAccess;
    i.connected = in.connected;
    i.connecting = in.connecting;
    i.canForget = in.canForget;
    i.unavailable = in.unavailable;
    i.message = in.message;
    // Just the flag is set, with no text to go with it. It is separate from unavailable: the card
    // table uses this one, while the row and pill tables use the other.
    i.hasAvailabilityMessage = in.availability;
    // These labels differ on purpose from the titles the legacy row expects, such as "Install &
    // sign in" against "Sign in". That lets the tests tell whether a layout takes its step titles
    // from the item or uses its own.
    i.setupStepLabels = {QStringLiteral("Sign in"), QStringLiteral("Access"), QStringLiteral("Ready")};
    return i;
}

} // namespace

TEST(AgentIntegrationPresentation, Rows)
{
    // The scope has to be a named local: a temporary would end with this statement, before the
    // labels below are produced and compared with English text.
    test_support::EnglishLanguageScope english;
    struct Case {
        const char* name;
        Inputs in;
        bool showsActions;
        P::ActionSlot slot;
        bool menuEnabled;
        bool showsMessage;
        bool toggleEnabled;
        bool step3;
    };
    // The rows follow a pattern. Actions show when the item is enabled or can be forgotten. The
    // slot stays empty while off; once enabled, connecting gives the spinner, connected gives
    // nothing and the rest gives the button. So {enabled, message} has actions, a button and the
    // message, while {message} alone has none of the three. Step 3 needs both enabled and
    // connected.
    const Case cases[] = {
        {"disabled, nothing to forget: header and progress only", {}, false, P::ActionSlot::none, true, false, true, false},
        {"disabled with saved access: actions without a button", {.canForget = true}, true, P::ActionSlot::none, true,
         false, true, false},
        {"enabled and connecting: a spinner and a disabled menu", {.enabled = true, .connecting = true}, true,
         P::ActionSlot::progress, false, false, true, false},
        {"enabled, not connected: the action", {.enabled = true, .hasAccess = true}, true, P::ActionSlot::button, true,
         false, true, false},
        {"enabled and connected: empty slot, step 3 complete", {.enabled = true, .hasAccess = true, .connected = true},
         true, P::ActionSlot::none, true, false, true, true},
        {"connected but off: step 3 pending", {.hasAccess = true, .connected = true}, false, P::ActionSlot::none, true,
         false, true, false},
        {"a message while off is not shown", {.message = QStringLiteral("Broken")}, false, P::ActionSlot::none, true,
         false, true, false},
        {"a message while on is shown", {.enabled = true, .message = QStringLiteral("Broken")}, true,
         P::ActionSlot::button, true, true, true, false},
        {"unavailable: the switch is locked", {.unavailable = true}, false, P::ActionSlot::none, true, false, false, false},
    };
    // The expectations are non-fatal, so one wrong row doesn't hide the rows after it. All rows
    // share the same source lines, which is why the row's name is streamed into each failure.
    for (const Case& c : cases) {
        const P p = presentation(item(c.in), Layout::legacy);
        EXPECT_EQ(p.form, P::Form::row) << c.name;
        EXPECT_EQ(p.showsActions, c.showsActions) << c.name;
        EXPECT_EQ(p.actionSlot, c.slot) << c.name;
        EXPECT_EQ(p.menuEnabled, c.menuEnabled) << c.name;
        EXPECT_EQ(p.showsMessage, c.showsMessage) << c.name;
        EXPECT_EQ(p.toggleEnabled, c.toggleEnabled) << c.name;
        // Steps 1 and 2 have no column in the table because both follow hasAccess alone, whether
        // the item is on or off. With {hasAccess, connected} and enabled false, the three steps
        // read true, true, false.
        EXPECT_EQ(p.stepComplete[0], c.in.hasAccess) << c.name;
        EXPECT_EQ(p.stepComplete[1], c.in.hasAccess) << c.name;
        EXPECT_EQ(p.stepComplete[2], c.step3) << c.name;
    }
    const P p = presentation(item({}), Layout::legacy);
    EXPECT_EQ(p.toggleLabel, QStringLiteral("Enable Claude Code"));
    EXPECT_EQ(p.optionsLabel, QStringLiteral("Claude Code options"));
    EXPECT_EQ(p.stepTitles, (QStringList{QStringLiteral("Install & sign in"), QStringLiteral("Allow access"),
                                         QStringLiteral("Connected")}));
}

TEST(AgentIntegrationPresentation, Pills)
{
    test_support::EnglishLanguageScope english;
    struct Case {
        const char* name;
        Inputs in;
        bool showsActions;
        P::ActionSlot slot;
        bool toggleEnabled;
        P::Indicator indicator;
        bool lit;
    };
    // Pills differ from rows while connecting: the slot is empty instead of holding a spinner,
    // because the indicator shows the progress, and the toggle is locked where the row leaves it
    // usable. The lit flag equals enabled in each row, so {connected, canForget} while off gives
    // an unlit dot and not the check.
    const Case cases[] = {
        {"off without saved access: only the toggle", {}, false, P::ActionSlot::none, true, P::Indicator::dot, false},
        {"connecting: no button, locked toggle, spinner", {.enabled = true, .connecting = true}, true,
         P::ActionSlot::none, false, P::Indicator::progress, true},
        {"connected: the green check", {.enabled = true, .hasAccess = true, .connected = true}, true,
         P::ActionSlot::none, true, P::Indicator::check, true},
        {"connected but off: the dimmed dot", {.connected = true, .canForget = true}, true, P::ActionSlot::none, true,
         P::Indicator::dot, false},
        {"on, not connected: the action and a lit dot", {.enabled = true}, true, P::ActionSlot::button, true,
         P::Indicator::dot, true},
        {"unavailable", {.unavailable = true}, false, P::ActionSlot::none, false, P::Indicator::dot, false},
    };
    for (const Case& c : cases) {
        const P p = presentation(item(c.in), Layout::pill);
        EXPECT_EQ(p.form, P::Form::pill) << c.name;
        EXPECT_EQ(p.showsActions, c.showsActions) << c.name;
        EXPECT_EQ(p.actionSlot, c.slot) << c.name;
        EXPECT_EQ(p.toggleEnabled, c.toggleEnabled) << c.name;
        EXPECT_EQ(p.indicator, c.indicator) << c.name;
        EXPECT_EQ(p.indicatorLit, c.lit) << c.name;
        // The value text follows the enabled flag alone. An item that is connected but switched
        // off still reads "Off".
        EXPECT_EQ(p.toggleValue, c.in.enabled ? QStringLiteral("On") : QStringLiteral("Off")) << c.name;
    }
}

TEST(AgentIntegrationPresentation, Cards)
{
    test_support::EnglishLanguageScope english;
    struct Case {
        const char* name;
        Inputs in;
        P::ActionSlot slot;
        bool showsMenu;
        bool toggleEnabled;
        bool steps[3];
        bool connectors[2];
    };
    // The first row sets enabled and connecting as well, to prove that the availability flag wins
    // over both: no spinner, no menu and a locked toggle. Unlike the legacy row, a card completes
    // step 3 from connected without needing access, so {enabled, connected} gives steps false,
    // false, true and still offers the button.
    const Case cases[] = {
        {"unavailable hides everything in the bottom row",
         {.enabled = true, .connecting = true, .availability = true}, P::ActionSlot::none, false, false,
         {false, false, false}, {false, false}},
        {"disabled: no action and no menu, steps follow access", {.hasAccess = true}, P::ActionSlot::none, false, true,
         {true, true, false}, {true, false}},
        {"enabled, with access and connected: all complete", {.enabled = true, .hasAccess = true, .connected = true},
         P::ActionSlot::none, true, true, {true, true, true}, {true, true}},
        {"connected without access still offers the action", {.enabled = true, .connected = true},
         P::ActionSlot::button, true, true, {false, false, true}, {false, true}},
        {"connecting", {.enabled = true, .connecting = true}, P::ActionSlot::progress, true, true,
         {false, false, false}, {false, false}},
    };
    for (const Case& c : cases) {
        const P p = presentation(item(c.in), Layout::small);
        EXPECT_EQ(p.form, P::Form::card) << c.name;
        EXPECT_EQ(p.actionSlot, c.slot) << c.name;
        EXPECT_EQ(p.showsMenu, c.showsMenu) << c.name;
        EXPECT_EQ(p.toggleEnabled, c.toggleEnabled) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.stepComplete[i], c.steps[i]) << c.name << " step " << i + 1;
        // A connector takes the state of the step it leads to: in each row connector 1 matches
        // step 2 and connector 2 matches step 3. Access without a connection therefore gives true,
        // false, and a connection without access gives false, true.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(p.connectorOn[i], c.connectors[i]) << c.name << " connector " << i + 1;
    }
    const P small = presentation(item({}), Layout::small);
    EXPECT_EQ(small.width, 144);
    EXPECT_EQ(small.height, 144);
    EXPECT_FALSE(small.titleInHeader);
    EXPECT_FALSE(small.showsStepTexts);
    const P medium = presentation(item({}), Layout::medium);
    EXPECT_EQ(medium.width, 300);
    EXPECT_EQ(medium.height, 144);
    EXPECT_TRUE(medium.titleInHeader);
    EXPECT_TRUE(medium.showsStepTexts);
    // The titles come from the item's own step labels here, where the legacy layout ignores them
    // in favour of fixed ones.
    EXPECT_EQ(medium.stepTitles, (QStringList{QStringLiteral("Sign in"), QStringLiteral("Access"), QStringLiteral("Ready")}));
    // The width function also answers for layouts whose form is not a card: the pill has a width
    // of its own, and legacy gets the same 144 as the small card.
    EXPECT_EQ(agentIntegrationCardWidth(Layout::pill), 210);
    EXPECT_EQ(agentIntegrationCardWidth(Layout::legacy), 144);
}

TEST(AgentProviderStyle, IconsAndTints)
{
    using agent_provider_style::iconContent;
    const auto claude = iconContent(u"claude");
    EXPECT_EQ(claude.monogram, QStringLiteral("A"));
    // QColor stores its channels as integers, so building the expected colour through the same
    // fromRgbF call gives an exact match with no tolerance for rounding.
    EXPECT_EQ(claude.tint, QColor::fromRgbF(0.88f, 0.46f, 0.34f, 1.0f));
    EXPECT_TRUE(claude.imageName.isEmpty());
    // A provider has either a monogram or an image in the cases tested here. For these three the
    // monogram is empty and the image name is the prefix plus the id, so "codex" becomes
    // "Provider-codex", which must also have an entry in the icon table.
    for (const char* image : {"codex", "grok", "glm"}) {
        const auto content = iconContent(QString::fromLatin1(image));
        EXPECT_TRUE(content.monogram.isEmpty()) << image;
        EXPECT_EQ(content.imageName, QStringLiteral("Provider-") + QString::fromLatin1(image));
        EXPECT_TRUE(velmora_symbol_icons::entry(content.imageName)) << image;
    }
    // Cursor shares codex's colour and CodeBuddy antigravity's; the monograms tell them apart.
    EXPECT_EQ(agent_provider_style::tint(AgentProvider::cursor), agent_provider_style::tint(AgentProvider::codex));
    EXPECT_EQ(agent_provider_style::tint(AgentProvider::codebuddy),
              agent_provider_style::tint(AgentProvider::antigravity));
    EXPECT_EQ(iconContent(u"cursor").monogram, QStringLiteral("CU"));
    EXPECT_EQ(iconContent(u"codebuddy").monogram, QStringLiteral("B"));
    // A word that is no provider asks for an image that does not exist: the frame stays empty.
    EXPECT_EQ(iconContent(u"gemini").imageName, QStringLiteral("Provider-gemini"));
    EXPECT_FALSE(velmora_symbol_icons::entry(u"Provider-gemini"));
    // The prefix alone finds nothing although several entries begin with it, so the lookup has to
    // match whole names.
    EXPECT_FALSE(velmora_symbol_icons::entry(u"Provider-"));
}

TEST(VelmoraSymbolIcons, TheSymbolsOfTheAgentPagesAreMappedAndTheProviderImagesBundled)
{
    // Entries of this table carry a licence text and keep their own colours. The symbols in the
    // next loop must be tintable, so a name can't belong to both groups without failing one of the
    // loops.
    for (const VelmoraSymbolIconEntry& e : velmora_symbol_icons::table()) {
        EXPECT_TRUE(QFile::exists(velmora_symbol_icons::resourcePath(e.name))) << e.name.toStdString();
        EXPECT_FALSE(e.licence.isEmpty()) << e.name.toStdString();
        EXPECT_FALSE(velmora_symbol_icons::isTintable(e.name)) << e.name.toStdString();
    }
    // The symbols the agent pages, the sidebars and the settings container draw.
    for (const char* used :
         {"arrow.left", "magnifyingglass", "xmark.circle.fill", "ellipsis", "chevron.right", "chevron.up", "checkmark",
          "checkmark.circle.fill", "circle", "lock.shield", "person.crop.circle", "person.crop.circle.fill", "gearshape",
          "laptopcomputer.and.iphone", "terminal.fill", "macbook", "arrow.triangle.branch", "paintpalette"}) {
        const QString name = QString::fromLatin1(used);
        EXPECT_TRUE(velmora_symbol_image::iconFile(name)) << used;
        EXPECT_TRUE(QFile::exists(velmora_symbol_icons::resourcePath(name))) << used;
        EXPECT_TRUE(velmora_symbol_icons::isTintable(name)) << used;
    }
    // An unknown name gives an empty path, not a path to a file that isn't there, so a caller can
    // test the result without touching the file system.
    EXPECT_TRUE(velmora_symbol_icons::resourcePath(u"no.such.symbol").isEmpty());
}

TEST(AgentIntegrationPresentation, EmbeddedControlsShowBusyThenTheAccessButtonAndNeverTheMessage)
{
    test_support::EnglishLanguageScope english;
    struct Case {
        const char* name;
        Inputs in;
        P::ActionSlot slot;
    };
    // Connecting is enough for the spinner in this form, even while the item is off, and it takes
    // precedence over the button. Otherwise the button needs enabled and not connected; hasAccess
    // doesn't remove it, as the fourth row shows.
    const Case cases[] = {
        {"off: nothing", {.hasAccess = true}, P::ActionSlot::none},
        {"busy while off: the spinner", {.connecting = true}, P::ActionSlot::progress},
        {"busy while on: the spinner, not the button", {.enabled = true, .connecting = true}, P::ActionSlot::progress},
        {"on without a reading: the access button", {.enabled = true, .hasAccess = true}, P::ActionSlot::button},
        {"on and connected: nothing", {.enabled = true, .hasAccess = true, .connected = true}, P::ActionSlot::none},
        {"a failure is not shown", {.enabled = true, .message = QStringLiteral("Broken")}, P::ActionSlot::button},
    };
    for (const Case& c : cases) {
        const AgentIntegrationCompactPresentation p =
            compactPresentation(item(c.in), AgentIntegrationCompactForm::embedded);
        EXPECT_EQ(p.actionSlot, c.slot) << c.name;
        EXPECT_TRUE(p.controls.isEmpty()) << c.name;
        const QVariantMap map = toVariantMap(item(c.in), AgentIntegrationCompactForm::embedded);
        EXPECT_EQ(map.value(QStringLiteral("form")).toString(), QStringLiteral("embedded")) << c.name;
        // The key itself must be missing. Reading an absent key from a QVariantMap gives an
        // invalid variant that converts to an empty string, so checking the value could not tell a
        // missing message from an empty one.
        EXPECT_FALSE(map.contains(QStringLiteral("message"))) << c.name;
    }
}

TEST(AgentIntegrationPresentation, OptionsOnlyKeepsTheOptionsInOrderWithTheirSourceMenus)
{
    test_support::EnglishLanguageScope english;
    // Enabled, connecting and a message are all set so that the form has something to leave out:
    // the same flags give a spinner in the embedded form.
    AgentIntegrationItem glm = item({.enabled = true, .connecting = true, .message = QStringLiteral("Broken")});
    const QList<AgentIntegrationOption> sources = {{QStringLiteral("source:claudeSettings"), QStringLiteral("Claude")},
                                                   {QStringLiteral("source:zcodeConfig"), QStringLiteral("Z")}};
    glm.options = {{QStringLiteral("allowAccess"), QStringLiteral("Allow Access…"), true, sources},
                   {QStringLiteral("chooseCustomLocation"), QStringLiteral("Choose Custom Location…"), true, {}},
                   {QStringLiteral("refresh"), QStringLiteral("Refresh"), false, {}},
                   {QStringLiteral("forget"), QStringLiteral("Forget Access"), false, {}}};

    const AgentIntegrationCompactPresentation p = compactPresentation(glm, AgentIntegrationCompactForm::optionsOnly);
    // A fatal assertion, because the loop below indexes both lists by the same position and would
    // run past the end of a shorter one.
    ASSERT_EQ(p.controls.size(), glm.options.size());
    for (qsizetype i = 0; i < glm.options.size(); ++i)
        EXPECT_TRUE(p.controls[i] == glm.options[i]) << i;
    // No spinner or action of its own: the option controls are all this form shows.
    EXPECT_EQ(p.actionSlot, P::ActionSlot::none);

    const QVariantMap map = toVariantMap(glm, AgentIntegrationCompactForm::optionsOnly);
    EXPECT_EQ(map.value(QStringLiteral("form")).toString(), QStringLiteral("optionsOnly"));
    EXPECT_FALSE(map.contains(QStringLiteral("message")));
    const QVariantList controls = map.value(QStringLiteral("controls")).toList();
    ASSERT_EQ(controls.size(), 4);
    // Gathering the actions into one list checks order and completeness together. The disabled
    // entries, refresh and forget, must stay in their places and not be dropped.
    QStringList actions;
    for (const QVariant& control : controls)
        actions << control.toMap().value(QStringLiteral("action")).toString();
    EXPECT_EQ(actions, (QStringList{"allowAccess", "chooseCustomLocation", "refresh", "forget"}));
    const QVariantList menu = controls[0].toMap().value(QStringLiteral("menu")).toList();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[1].toMap().value(QStringLiteral("action")).toString(), QStringLiteral("source:zcodeConfig"));
    // An option without a submenu reads as an empty list here, whether the map holds an empty list
    // or no such key.
    EXPECT_TRUE(controls[1].toMap().value(QStringLiteral("menu")).toList().isEmpty());
    EXPECT_FALSE(controls[2].toMap().value(QStringLiteral("enabled")).toBool());
}

// Tests and accessibility tools find an item's controls by these names; the view binds to them
// as they stand.
TEST(AgentIntegrationPresentation, EveryControlOfAnItemHasItsWholeObjectName)
{
    test_support::EnglishLanguageScope english;
    // Enabled with no message and no connection in progress, yet the names for the message, the
    // progress and the pill are expected in the map as well: names don't depend on which controls
    // are currently visible.
    AgentIntegrationItem claude = item({.enabled = true});
    claude.options = {{QStringLiteral("forget"), QStringLiteral("Forget"), true, {}},
                      {QStringLiteral("sources"), QStringLiteral("Sources"), true,
                       {{QStringLiteral("source:settings"), QStringLiteral("Settings")}}}};
    claude.actionMenu = {{QStringLiteral("source:home"), QStringLiteral("Home")}};

    const QVariantMap card = toVariantMap(claude, Layout::medium);
    const std::pair<const char*, const char*> cardNames[] = {
        {"cardObjectName", "AgentIntegrationWidget.claude"},
        {"titleObjectName", "AgentIntegrationWidget.Title.claude"},
        {"pillObjectName", "AgentIntegrationPill.claude"},
        {"pillToggleObjectName", "ProviderPill.Toggle.claude"},
        {"pillShadowObjectName", "ProviderPill.Shadow.claude"},
        {"pillIndicatorObjectName", "ProviderPill.Indicator.claude"},
        {"toggleObjectName", "ProviderSetup.Toggle.claude"},
        {"actionsObjectName", "ProviderSetup.Actions.claude"},
        {"progressObjectName", "ProviderSetup.Progress.claude"},
        {"connectObjectName", "ProviderSetup.Connect.claude"},
        {"connectButtonObjectName", "ProviderSetup.Connect.claude.Button"},
        {"connectSourcesObjectName", "ProviderSetup.Connect.claude.Sources"},
        {"connectSourcesMenuObjectName", "ProviderSetup.Connect.claude.Sources.Menu"},
        {"optionsObjectName", "ProviderSetup.Options.claude"},
        {"optionsMenuObjectName", "ProviderSetup.Options.claude.Menu"},
        {"messageObjectName", "ProviderSetup.Error.claude"},
        {"retryCleanupObjectName", "ProviderSetup.RetryCleanup.claude"},
    };
    for (const auto& [key, name] : cardNames)
        EXPECT_EQ(card.value(QLatin1String(key)).toString(), QLatin1String(name)) << key;
    const QVariantList steps = card.value(QStringLiteral("steps")).toList();
    ASSERT_EQ(steps.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(steps[i].toMap().value(QStringLiteral("objectName")).toString(),
                  QStringLiteral("ProviderSetup.Step%1.claude").arg(i + 1));
    // Menu entries, a heading and the entries of its submenu included, and the sources menu.
    QStringList options;
    // The two options flatten into three entries. "forget" keeps its action; "sources" turns into
    // a heading with an empty action, hence the name ending in "claude."; its single submenu entry
    // follows with "source:settings". A change to the flattening shifts positions in this list.
    for (const QVariant& entry : card.value(QStringLiteral("options")).toList())
        options << entry.toMap().value(QStringLiteral("objectName")).toString();
    EXPECT_EQ(options, (QStringList{"ProviderSetup.Option.claude.forget", "ProviderSetup.Option.claude.",
                                    "ProviderSetup.Option.claude.source:settings"}));
    // value(0) returns an invalid variant when the list is empty, so a missing entry fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(card.value(QStringLiteral("actionMenu")).toList().value(0).toMap().value(QStringLiteral("objectName")),
              QStringLiteral("ProviderSetup.Option.claude.source:home"));

    // The card-less forms: the same action names, and each option control's own.
    const QVariantMap embedded = toVariantMap(claude, AgentIntegrationCompactForm::embedded);
    // Two missing keys would compare equal, but these five were matched with literal names on the
    // card above, so equality here also proves that the embedded map contains them.
    for (const char* key : {"progressObjectName", "connectObjectName", "connectButtonObjectName",
                            "connectSourcesObjectName", "connectSourcesMenuObjectName"})
        EXPECT_EQ(embedded.value(QLatin1String(key)), card.value(QLatin1String(key))) << key;
    const QVariantMap optionsOnly = toVariantMap(claude, AgentIntegrationCompactForm::optionsOnly);
    // Position 1 is the "sources" option itself. This form doesn't flatten, so the control keeps
    // its action in its name, where the card's heading has none.
    const QVariantMap sources = optionsOnly.value(QStringLiteral("controls")).toList().value(1).toMap();
    EXPECT_EQ(sources.value(QStringLiteral("objectName")), QStringLiteral("AdditionalUsage.Control.claude.sources"));
    EXPECT_EQ(sources.value(QStringLiteral("buttonObjectName")), QStringLiteral("AdditionalUsage.Control.claude.sources.Button"));
    EXPECT_EQ(sources.value(QStringLiteral("sourcesObjectName")), QStringLiteral("AdditionalUsage.Control.claude.sources.Sources"));
    // The lower-case "sources" is the option's action and the capitalised "Sources" is the fixed
    // suffix of the control's part, so both appear in the name.
    EXPECT_EQ(sources.value(QStringLiteral("sourcesMenuObjectName")),
              QStringLiteral("AdditionalUsage.Control.claude.sources.Sources.Menu"));
    // Submenu entries keep the prefix they have on the card, even though the control that opens
    // them uses a different one.
    EXPECT_EQ(sources.value(QStringLiteral("menu")).toList().value(0).toMap().value(QStringLiteral("objectName")),
              QStringLiteral("ProviderSetup.Option.claude.source:settings"));
}
