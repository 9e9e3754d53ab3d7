#include "VelmoraRelay/reset_planner/velmora_reset_planner_document.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/reset/codex_reset_guidance.h"
#include "VelmoraRelay/reset_planner/velmora_reset_planner_session.h"

#include <QFile>
#include <QStringList>

#include <boost/json.hpp>

namespace velmora::reset_planner_document {

namespace {

struct Rule {
    const char16_t* selector;
    const char16_t* declarations;
};

// Hide the page's own chrome, let the application's dimmer show through and lay out the metrics
// and chart actions the ready script moves.
constexpr Rule kCommonRules[] = {
    {u".app-header,.page-heading,#account-data,.widget-gallery,.app-footer,#scenario-metrics,.comparison-panel,"
     u"#page-aurora,#scenario-details",
     u"display:none!important"},
    {u"[data-connect-codex],#add-credit,.credit-remove,.sidebar-panel-actions", u"display:none!important"},
    // A rule of its own: an engine without :has() drops the whole rule its selector is in, and the
    // web engine here (Chromium 102) is one.
    {u".credit-header:has([data-key=\"expiresAt\"])", u"display:none!important"},
    {u".chart-title-row", u"padding-right:80px"},
    {u".native-chart-actions",
     u"display:flex;align-items:center;justify-content:flex-end;flex-wrap:wrap;gap:10px;margin-left:auto;"
     u"max-width:100%"},
    {u".native-chart-actions #view-events", u"margin:0"},
    {u".native-chart-actions .chart-range", u"margin-left:0"},
    {u"html,body,.app-shell", u"background:transparent!important"},
    {u".app-shell", u"padding:12px;max-width:none"},
    {u".workspace", u"margin-top:0"},
    {u"body", u"min-height:100vh"},
    {u"#scenario-metrics.native-planner-metrics",
     u"display:grid!important;grid-template-columns:repeat(auto-fit,minmax(min(100%,140px),1fr));gap:12px;"
     u"margin-top:14px"},
    {u"#scenario-metrics.native-planner-metrics[hidden]", u"display:none!important"},
    {u".native-planner-metrics .metric",
     u"min-width:0;padding:16px;border:1px solid #f0eaff29;border-radius:16px;background:#14182366;"
     u"backdrop-filter:blur(18px);-webkit-backdrop-filter:blur(18px)"},
    {u".native-planner-metrics .metric strong", u"font-size:28px;margin:10px 0 0"},
    {u".native-reset-expiry", u"margin:0 0 12px;color:#b6b3c8;font-size:12px;line-height:1.5"},
};

constexpr Rule kDialogRules[] = {
    {u".workspace", u"display:grid;grid-template-columns:240px minmax(0,1fr);gap:16px;align-items:start"},
    {u".editor", u"display:block;grid-column:1;grid-row:1"},
    {u"#results-content>.timeline-workspace", u"grid-column:2;grid-row:1"},
    {u".chart-heading", u"flex-direction:row;align-items:center;flex-wrap:wrap"},
};

constexpr Rule kChartOnlyRules[] = {
    {u"html,body", u"height:100%;overflow:hidden"},
    {u".app-shell", u"height:100%;box-sizing:border-box"},
    {u".editor", u"display:none!important"},
    {u".workspace", u"display:block;height:100%;min-height:0"},
    {u".timeline-workspace",
     u"display:flex;flex-direction:column;width:100%;height:100%;min-width:0;min-height:0"},
    {u".chart-panel", u"display:flex;flex-direction:column;flex:1;min-height:0"},
    {u".chart-heading,.native-planner-metrics", u"flex-shrink:0"},
    {u".native-chart-scroll", u"min-height:0;overflow:auto"},
};

constexpr Rule kSidebarRules[] = {
    {u"html,body", u"min-width:0;width:100%"},
    {u".app-shell", u"padding:10px 12px"},
    {u".workspace", u"display:block"},
    {u".results,#results-content", u"display:none!important"},
    {u".editor", u"display:block;width:100%"},
    {u".editor .sidebar-panel",
     u"background:transparent!important;backdrop-filter:none!important;-webkit-backdrop-filter:none!important;"
     u"border:0;border-radius:0;padding:14px 0;margin-bottom:0"},
    {u".sidebar-summary h2", u"font-size:14px"},
    {u"input:not([type=range]):not([type=checkbox]):not([type=file]),select", u"font-size:13px"},
    {u".credit", u"padding:12px"},
};

// Scroll thumbs stay invisible at rest and show while anything scrolls.
constexpr Rule kScrollbarRules[] = {
    {u"::-webkit-scrollbar", u"width:6px;height:6px;background:transparent"},
    {u"::-webkit-scrollbar-track,::-webkit-scrollbar-corner", u"background:transparent"},
    {u"::-webkit-scrollbar-thumb", u"background:transparent;border-radius:4px"},
    {u"html[data-native-scrolling]::-webkit-scrollbar-thumb,html[data-native-scrolling] *::-webkit-scrollbar-thumb",
     u"background:#ffffff66"},
};

constexpr char16_t kScrollStateScript[] =
    u"<script>(()=>{let timer;window.addEventListener('scroll',()=>{const root=document.documentElement;"
    u"root.setAttribute('data-native-scrolling','');clearTimeout(timer);"
    u"timer=setTimeout(()=>root.removeAttribute('data-native-scrolling'),650);},{capture:true,passive:true});})();"
    u"</script>";

// %1 is the sidebar flag, %2 the window flag.
constexpr char16_t kReadyScript[] =
    u"<script>document.addEventListener('DOMContentLoaded',()=>{const sidebar=%1,windowSidebar=%2;"
    u"if(!sidebar){const metrics=document.getElementById('scenario-metrics');"
    u"const timeline=document.querySelector('.timeline-workspace');"
    u"if(metrics&&timeline){metrics.classList.add('native-planner-metrics');timeline.appendChild(metrics);}"
    u"if(timeline){const row=timeline.querySelector('.chart-title-row');const range=row&&row.querySelector('.chart-range');"
    u"const events=document.getElementById('view-events');"
    u"if(row&&range&&events){const actions=document.createElement('div');actions.className='native-chart-actions';"
    u"row.appendChild(actions);actions.appendChild(events);actions.appendChild(range);}"
    u"if(windowSidebar){const chart=timeline.querySelector('#chart-container');"
    u"const inspection=timeline.querySelector('.inspection');"
    u"if(chart&&inspection){const scroll=document.createElement('div');scroll.className='native-chart-scroll';"
    u"chart.parentNode.insertBefore(scroll,chart);scroll.appendChild(chart);scroll.appendChild(inspection);}}}}"
    u"const credits=document.getElementById('credits');"
    u"const showExpiries=()=>{for(const entry of credits.querySelectorAll('.credit-disclosure')){"
    u"const input=entry.querySelector('[data-key=\"expiresAt\"]');const settings=entry.querySelector('.credit-settings');"
    u"if(!input||!settings)continue;const date=new Date(input.value);if(!Number.isFinite(date.getTime()))continue;"
    u"let note=settings.querySelector(':scope>.native-reset-expiry');"
    u"if(!note){note=document.createElement('p');note.className='native-reset-expiry';settings.prepend(note);}"
    u"const text='Expires '+date.toLocaleString(undefined,{month:'short',day:'numeric',hour:'numeric',minute:'2-digit'});"
    u"if(note.textContent!==text)note.textContent=text;}};"
    u"if(credits){showExpiries();new MutationObserver(showExpiries).observe(credits,{childList:true,subtree:true});}"
    u"},{once:true});</script>";

template <std::size_t N>
QStringList ruleLines(const Rule (&rules)[N])
{
    QStringList lines;
    for (const Rule& rule : rules)
        lines << QString::fromUtf16(rule.selector) + u'{' + QString::fromUtf16(rule.declarations) + u'}';
    return lines;
}

QStringList modeLines(Mode mode)
{
    switch (mode) {
    case Mode::dialog:
        return {QStringLiteral("@media(min-width:600px){") + ruleLines(kDialogRules).join(QString()) + u'}'};
    case Mode::chartOnly:
        return ruleLines(kChartOnlyRules);
    case Mode::sidebar:
        return ruleLines(kSidebarRules);
    }
    return {};
}

QString word(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

boost::json::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return boost::json::string(boost::json::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace

const QStringList& pageTextKeys()
{
    static const QStringList keys{
        // The editor.
        u"Reset Planner"_qs, u"Reset Guidance"_qs, u"%@ of the weekly allowance left · weekly reset %@"_qs,
        u"Remaining now (% of the weekly allowance)"_qs, u"Trial pace (% per day)"_qs, u"Trial pace"_qs,
        u"Plan pace until the next refill (% per day)"_qs, u"Plan pace until the next refill"_qs, u"Use it up"_qs,
        u"Plan pace after it (% per day)"_qs, u"Plan pace after the next refill"_qs, u"Start over from the plan"_qs,
        // The credits.
        u"Reset credits"_qs, u"Plan %@"_qs, u"Expires"_qs, u"Redeem"_qs, u"Before it expires"_qs,
        u"At a time I choose"_qs, u"Redeem at"_qs, u"Hours before expiry"_qs, u"Use the allowance up before redeeming"_qs,
        u"Pace before redeeming (% per day)"_qs, u"%@ of %@ planned before the end of the plan"_qs,
        u"No banked reset credits."_qs,
        // The timeline.
        u"Allowance left"_qs, u"Range"_qs, u"7 days"_qs, u"14 days"_qs, u"All"_qs, u"Events"_qs, u"Plan"_qs,
        u"Credit redeemed"_qs, u"Weekly reset"_qs, u"Point at the chart to read the levels."_qs,
        u"Allowance left over time"_qs, u"%@ · trial %@ · plan %@"_qs, u"%@ redeemed"_qs, u"%@ expires"_qs,
        u"No refills in this plan."_qs,
        // The figures.
        u"Figures"_qs, u"Plan pace now"_qs, u"Unused at refills"_qs, u"Time out of allowance"_qs, u"Next refill"_qs,
        u"None planned"_qs, u"%@ h"_qs, u"%@ / day"_qs,
    };
    return keys;
}

Mode mode(const Inputs& inputs)
{
    if (inputs.sidebar)
        return Mode::sidebar;
    return inputs.windowSidebar ? Mode::chartOnly : Mode::dialog;
}

QString initialStateJson(const CodexResetGuidance& plan, const Inputs& inputs)
{
    boost::json::object state;
    const QByteArray identifier = inputs.identifier.value_or(QString::fromUtf16(kDefaultIdentifier)).toUtf8();
    state["id"] = boost::json::string_view(identifier.constData(), std::size_t(identifier.size()));
    state["scenario"] = plan.plannerScenario();
    state["nativeSidebar"] = inputs.windowSidebar;
    // The page's texts and date formats follow the application's language, not the web engine's.
    boost::json::object strings;
    for (const QString& key : pageTextKeys())
        strings[utf8(key)] = utf8(localizedText(key));
    state["strings"] = std::move(strings);
    state["locale"] = utf8(velmora_language::locale(velmora_language::current()).bcp47Name());
    const std::string text = boost::json::serialize(state);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).replace(QStringLiteral("</"), QStringLiteral("<\\/"));
}

QString headTail(const Inputs& inputs)
{
    QStringList styles = ruleLines(kCommonRules);
    styles << modeLines(mode(inputs));
    return QStringLiteral("<style>\n") + styles.join(u'\n') + QStringLiteral("\n</style>") + QStringLiteral("<style>") + ruleLines(kScrollbarRules).join(QString())
        + QStringLiteral("</style>") + QString::fromUtf16(kScrollStateScript)
        + QString::fromUtf16(kReadyScript).arg(word(inputs.sidebar), word(inputs.windowSidebar)) + QStringLiteral("</head>");
}

std::optional<QString> build(const QString& pageText, const std::optional<CodexResetGuidance>& plan,
                             const Inputs& inputs)
{
    if (!plan || !pageText.contains(QString::fromUtf16(kMarker)))
        return std::nullopt;
    QString document = pageText;
    document.replace(QStringLiteral("<head>"),
                     QStringLiteral("<head><script type=\"application/json\" id=\"planner-initial-state\">")
                         + initialStateJson(*plan, inputs) + QStringLiteral("</script>"));
    document.replace(QStringLiteral("</head>"), headTail(inputs));
    return document;
}

std::optional<QString> pageText()
{
    QFile file(QString::fromUtf16(kResourceFolder) + QString::fromUtf16(kPageName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Not UTF-8: the page is unreadable.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace velmora::reset_planner_document

namespace velmora {

std::optional<QString> resetPlannerDocument(const std::optional<CodexResetGuidance>& plan,
                                            const VelmoraResetPlannerSession* session, bool sidebar)
{
    if (!plan)
        return std::nullopt;
    const auto page = reset_planner_document::pageText();
    if (!page)
        return std::nullopt;
    reset_planner_document::Inputs inputs;
    if (session) {
        inputs.identifier = session->identifier();
        inputs.windowSidebar = session->usesWindowSidebar();
    }
    inputs.sidebar = sidebar;
    return reset_planner_document::build(*page, plan, inputs);
}

} // namespace velmora
