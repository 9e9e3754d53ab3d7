#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_document.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"

#include "support/language_scope.h"

#include <QFile>
#include <QRegularExpression>

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace velmora {
namespace {

namespace doc = reset_planner_document;

const QString kMarker = QString::fromUtf16(doc::kMarker);

CodexResetGuidance plan(QList<double> expiries = {})
{
    // Now 1,800,000,000 s, 40 % left, the weekly reset two days on.
    return *CodexResetGuidance::make(40, 28, 1800000000, 1800172800, expiries);
}

QString page(const QString& head) { return QStringLiteral("<html><head>") + kMarker + head + QStringLiteral("</head><body></body></html>"); }

boost::json::object stateOf(const QString& document)
{
    static const QRegularExpression element(
        QStringLiteral("<script type=\"application/json\" id=\"planner-initial-state\">(.*?)</script>"));
    const auto match = element.match(document);
    EXPECT_TRUE(match.hasMatch());
    return boost::json::parse(match.captured(1).toStdString()).as_object();
}

TEST(ResetPlannerDocument, WritesTheInitialStateAfterTheHeadTagAndTheModeIntoTheHeadTail)
{
    const QString text = page(QStringLiteral("<title>t</title>"));
    const auto document = doc::build(text, plan(), {});
    ASSERT_TRUE(document);
    const QString json = doc::initialStateJson(plan(), {});
    EXPECT_EQ(*document, QStringLiteral("<html><head><script type=\"application/json\" id=\"planner-initial-state\">") + json
                             + QStringLiteral("</script>") + kMarker + QStringLiteral("<title>t</title>") + doc::headTail({})
                             + QStringLiteral("<body></body></html>"));
    const boost::json::object state = stateOf(*document);
    EXPECT_EQ(state.at("id").as_string(), "native-reset-guidance");
    EXPECT_EQ(state.at("nativeSidebar").as_bool(), false);
    EXPECT_EQ(state.at("scenario").as_object(), plan().plannerScenario());
    // The page's texts and the locale of the chosen language ride along.
    EXPECT_TRUE(state.at("strings").is_object());
    EXPECT_TRUE(state.at("locale").is_string());
    EXPECT_EQ(state.size(), 5u);
}

TEST(ResetPlannerDocument, HeadTailHoldsTheRulesOfEachModeAndItsFlags)
{
    const QString common =
        u"<style>\n"
        ".app-header,.page-heading,#account-data,.widget-gallery,.app-footer,#scenario-metrics,.comparison-panel,"
        "#page-aurora,#scenario-details{display:none!important}\n"
        "[data-connect-codex],#add-credit,.credit-remove,.sidebar-panel-actions{display:none!important}\n"
        ".credit-header:has([data-key=\"expiresAt\"]){display:none!important}\n"
        ".chart-title-row{padding-right:80px}\n"
        ".native-chart-actions{display:flex;align-items:center;justify-content:flex-end;flex-wrap:wrap;gap:10px;"
        "margin-left:auto;max-width:100%}\n"
        ".native-chart-actions #view-events{margin:0}\n"
        ".native-chart-actions .chart-range{margin-left:0}\n"
        "html,body,.app-shell{background:transparent!important}\n"
        ".app-shell{padding:12px;max-width:none}\n"
        ".workspace{margin-top:0}\n"
        "body{min-height:100vh}\n"
        "#scenario-metrics.native-planner-metrics{display:grid!important;grid-template-columns:repeat(auto-fit,"
        "minmax(min(100%,140px),1fr));gap:12px;margin-top:14px}\n"
        "#scenario-metrics.native-planner-metrics[hidden]{display:none!important}\n"
        ".native-planner-metrics .metric{min-width:0;padding:16px;border:1px solid #f0eaff29;border-radius:16px;"
        "background:#14182366;backdrop-filter:blur(18px);-webkit-backdrop-filter:blur(18px)}\n"
        ".native-planner-metrics .metric strong{font-size:28px;margin:10px 0 0}\n"
        ".native-reset-expiry{margin:0 0 12px;color:#b6b3c8;font-size:12px;line-height:1.5}\n"_qs;
    const QString scrollbars =
        u"<style>::-webkit-scrollbar{width:6px;height:6px;background:transparent}"
        "::-webkit-scrollbar-track,::-webkit-scrollbar-corner{background:transparent}"
        "::-webkit-scrollbar-thumb{background:transparent;border-radius:4px}"
        "html[data-native-scrolling]::-webkit-scrollbar-thumb,html[data-native-scrolling] *::-webkit-scrollbar-thumb"
        "{background:#ffffff66}</style>"_qs;
    struct Case {
        doc::Inputs inputs;
        doc::Mode mode;
        QString rules;
        QString flags;
    };
    const Case cases[] = {
        {{std::nullopt, false, false}, doc::Mode::dialog,
         u"@media(min-width:600px){.workspace{display:grid;grid-template-columns:240px minmax(0,1fr);gap:16px;"
         "align-items:start}.editor{display:block;grid-column:1;grid-row:1}#results-content>.timeline-workspace"
         "{grid-column:2;grid-row:1}.chart-heading{flex-direction:row;align-items:center;flex-wrap:wrap}}"_qs,
         u"const sidebar=false,windowSidebar=false;"_qs},
        {{std::nullopt, true, false}, doc::Mode::chartOnly,
         u"html,body{height:100%;overflow:hidden}\n.app-shell{height:100%;box-sizing:border-box}\n"
         ".editor{display:none!important}\n.workspace{display:block;height:100%;min-height:0}\n"
         ".timeline-workspace{display:flex;flex-direction:column;width:100%;height:100%;min-width:0;min-height:0}\n"
         ".chart-panel{display:flex;flex-direction:column;flex:1;min-height:0}\n"
         ".chart-heading,.native-planner-metrics{flex-shrink:0}\n.native-chart-scroll{min-height:0;overflow:auto}"_qs,
         u"const sidebar=false,windowSidebar=true;"_qs},
        {{std::nullopt, true, true}, doc::Mode::sidebar,
         u"html,body{min-width:0;width:100%}\n.app-shell{padding:10px 12px}\n.workspace{display:block}\n"
         ".results,#results-content{display:none!important}\n.editor{display:block;width:100%}\n"
         ".editor .sidebar-panel{background:transparent!important;backdrop-filter:none!important;"
         "-webkit-backdrop-filter:none!important;border:0;border-radius:0;padding:14px 0;margin-bottom:0}\n"
         ".sidebar-summary h2{font-size:14px}\n"
         "input:not([type=range]):not([type=checkbox]):not([type=file]),select{font-size:13px}\n"
         ".credit{padding:12px}"_qs,
         u"const sidebar=true,windowSidebar=true;"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.toStdString());
        EXPECT_EQ(doc::mode(c.inputs), c.mode);
        const QString tail = doc::headTail(c.inputs);
        const QString styles = common + c.rules + QStringLiteral("\n</style>");
        ASSERT_TRUE(tail.startsWith(styles + scrollbars + QStringLiteral("<script>(()=>{let timer;window.addEventListener('scroll',")))
            << tail.left(styles.size() + 200).toStdString();
        EXPECT_TRUE(tail.contains(QStringLiteral("<script>document.addEventListener('DOMContentLoaded',()=>{") + c.flags));
        EXPECT_TRUE(tail.endsWith(u"},{once:true});</script></head>"_qs));
        EXPECT_EQ(tail.count(u"<script>"_qs), 2);
    }
}

TEST(ResetPlannerDocument, IsAbsentWithoutAPlanOrWithoutTheExactMarker)
{
    const struct {
        const char* name;
        QString page;
        bool plan;
    } cases[] = {
        {"no plan", page({}), false},
        {"no marker", u"<html><head></head></html>"_qs, true},
        {"other content", u"<html><head><meta name=\"velmora-native-planner\" content=\"background-omitted-v2\"></head>"_qs, true},
        {"upper case", u"<html><head>"_qs + kMarker.toUpper() + u"</head>"_qs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(doc::build(c.page, c.plan ? std::optional(plan()) : std::nullopt, {}));
    }
}

TEST(ResetPlannerDocument, ReplacesEveryLiteralHeadTagAndNoOther)
{
    // Two literal head tags get two states and two tails; a head tag with attributes or in upper
    // case gets none, and the page still loads.
    const QString twice = QStringLiteral("<head>") + kMarker + QStringLiteral("</head><template><head></head></template>");
    const auto both = doc::build(twice, plan(), {});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->count(u"id=\"planner-initial-state\""_qs), 2);
    EXPECT_EQ(both->count(u"</head>"_qs), 2);
    EXPECT_EQ(both->count(u"const sidebar=false"_qs), 2);

    for (const QString& head : {u"<head lang=\"en\">"_qs, u"<HEAD>"_qs}) {
        const auto document = doc::build(head + kMarker + u"</HEAD>"_qs, plan(), {});
        ASSERT_TRUE(document);
        EXPECT_FALSE(document->contains(u"planner-initial-state"_qs));
        EXPECT_FALSE(document->contains(u"<style>"_qs));
    }
    // Without "</head>" the state is written but no styles or scripts.
    const auto open = doc::build(u"<head>"_qs + kMarker, plan(), {});
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->contains(u"planner-initial-state"_qs));
    EXPECT_FALSE(open->contains(u"<style>"_qs));
}

TEST(ResetPlannerDocument, InitialStateCannotCloseItsScriptElement)
{
    doc::Inputs inputs;
    inputs.identifier = u"native-</script><script>alert(1)</script>"_qs;
    const QString json = doc::initialStateJson(plan(), inputs);
    EXPECT_FALSE(json.contains(u"</"_qs));
    EXPECT_TRUE(json.contains(u"native-<\\/script><script>alert(1)<\\/script>"_qs));
    const auto document = doc::build(page({}), plan(), inputs);
    ASSERT_TRUE(document);
    EXPECT_EQ(stateOf(*document).at("id").as_string(), "native-</script><script>alert(1)</script>");
}

TEST(ResetPlannerDocument, ScenarioCarriesOneCreditPerExpiryAndNoneWithoutExpiries)
{
    EXPECT_TRUE(stateOf(*doc::build(page({}), plan(), {})).at("scenario").at("credits").as_array().empty());
    const auto scenario = stateOf(*doc::build(page({}), plan({1800300000, 1800600000}), {})).at("scenario");
    const auto& credits = scenario.at("credits").as_array();
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_EQ(credits[1].at("id").as_string(), "native-reset-2");
    EXPECT_EQ(credits[1].at("expiresAt").to_number<double>(), 1800600000000.0);
    EXPECT_DOUBLE_EQ(scenario.at("currentNormalPace").to_number<double>(), 40.0 * 86400 / 172800);
}

TEST(ResetPlannerDocument, SessionGivesTheIdentifierAndTheWindowFlag)
{
    VelmoraResetPlannerSession windowSession(true);
    const auto chart = resetPlannerDocument(plan(), &windowSession, false);
    ASSERT_TRUE(chart);
    const auto state = stateOf(*chart);
    EXPECT_EQ(QString::fromStdString(std::string(state.at("id").as_string())), windowSession.identifier());
    EXPECT_TRUE(state.at("nativeSidebar").as_bool());
    EXPECT_TRUE(chart->contains(u"const sidebar=false,windowSidebar=true;"_qs));
    EXPECT_TRUE(resetPlannerDocument(plan(), &windowSession, true)->contains(u"const sidebar=true,windowSidebar=true;"_qs));

    const auto alone = resetPlannerDocument(plan(), nullptr, false);
    ASSERT_TRUE(alone);
    EXPECT_EQ(stateOf(*alone).at("id").as_string(), "native-reset-guidance");
    EXPECT_FALSE(resetPlannerDocument(std::nullopt, &windowSession, false));
}

TEST(ResetPlannerDocument, ShippedPageCarriesTheMarkerTheLiteralHeadTagsAndEveryAddressedName)
{
    const auto text = doc::pageText();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(kMarker));
    EXPECT_EQ(text->count(u"<head>"_qs), 1);
    EXPECT_EQ(text->count(u"</head>"_qs), 1);
    // The metrics and the credit entries are made by the page's script (the page test reads them
    // from the drawn page).
    const char* classes[] = {"app-shell", "workspace", "editor", "sidebar-panel", "sidebar-summary", "results",
                             "timeline-workspace", "chart-panel", "chart-heading", "chart-title-row", "chart-range",
                             "inspection", "sidebar-panel-actions", "app-header", "page-heading", "widget-gallery",
                             "app-footer", "comparison-panel"};
    for (const char* name : classes)
        EXPECT_TRUE(text->contains(QRegularExpression(u"class=\"([^\"]* )?"_qs + QLatin1String(name) + QStringLiteral("[ \"]"))))
            << name;
    const char* ids[] = {"results-content", "view-events", "chart-container", "scenario-metrics", "credits",
                         "add-credit", "account-data", "page-aurora", "scenario-details"};
    for (const char* name : ids)
        EXPECT_TRUE(text->contains(QStringLiteral("id=\"") + QLatin1String(name) + u'"')) << name;
    EXPECT_TRUE(text->contains(u"data-connect-codex"_qs));
}

// Every text the page shows, read from the shipped page and script: the texts of elements marked
// data-l10n, the labels marked data-l10n-label and the literals the script passes to t().
QStringList textsOfThePage()
{
    QStringList texts;
    const auto html = doc::pageText();
    EXPECT_TRUE(html);
    static const QRegularExpression marked(u"<([a-z0-9]+)[^>]*\\sdata-l10n(?:\\s[^>]*)?>([^<]+)</\\1>"_qs);
    for (const auto& match : marked.globalMatch(*html))
        texts << match.captured(2);
    static const QRegularExpression label(u"aria-label=\"([^\"]+)\" data-l10n-label"_qs);
    for (const auto& match : label.globalMatch(*html))
        texts << match.captured(1);
    QFile script(QString::fromUtf16(doc::kResourceFolder) + u"planner.js"_qs);
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(script.readAll());
    static const QRegularExpression call(u"\\bt\\('((?:[^'\\\\]|\\\\.)*)'"_qs);
    for (const auto& match : call.globalMatch(code))
        texts << match.captured(1);
    texts.removeDuplicates();
    return texts;
}

class ResetPlannerDocumentLanguage : public test_support::LanguageTest {};

TEST_F(ResetPlannerDocumentLanguage, ThePageGetsEachOfItsTextsTranslatedInEveryLanguage)
{
    const QStringList texts = textsOfThePage();
    // The page's own texts were found: the headings, the labels and the script's figures.
    for (const char* text : {"Allowance left", "Trial pace", "Range", "Plan pace now", "%@ · trial %@ · plan %@"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    for (const QString& text : texts)
        EXPECT_TRUE(doc::pageTextKeys().contains(text)) << "the page shows a text it is not given: " << text.toStdString();

    const struct {
        const char* code;
        VelmoraLanguage language;
        const char* locale;
    } languages[] = {{"zh-Hans", VelmoraLanguage::simplifiedChinese, "zh"}, {"ja", VelmoraLanguage::japanese, "ja"},
                     {"ko", VelmoraLanguage::korean, "ko"},           {"th", VelmoraLanguage::thai, "th"},
                     {"vi", VelmoraLanguage::vietnamese, "vi"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.code);
        choose(QString::fromLatin1(language.code));
        const boost::json::object state = stateOf(*doc::build(page({}), plan(), {}));
        EXPECT_TRUE(QString::fromStdString(std::string(state.at("locale").as_string())).startsWith(QLatin1String(language.locale)));
        const boost::json::object& strings = state.at("strings").as_object();
        EXPECT_EQ(strings.size(), std::size_t(doc::pageTextKeys().size()));
        for (const QString& key : doc::pageTextKeys()) {
            const boost::json::value* text = strings.if_contains(key.toStdString());
            ASSERT_NE(text, nullptr) << key.toStdString();
            const QString shown = QString::fromStdString(std::string(text->as_string()));
            // Translated: the language's own table holds it, it is not the English text, and it
            // keeps the placeholders the page fills.
            EXPECT_EQ(shown, localizedText(key, language.language)) << key.toStdString();
            EXPECT_NE(shown, key) << key.toStdString();
            EXPECT_EQ(shown.count(u"%@"_qs), key.count(u"%@"_qs)) << key.toStdString();
        }
    }
}

} // namespace
} // namespace velmora
