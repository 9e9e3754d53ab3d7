#include "VelmoraRelay/app/agent_integrations/agent_integration_item.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QRegularExpression>

#include <QVariantList>

namespace velmora {

double agentIntegrationCardWidth(AgentIntegrationCardLayout layout)
{
    switch (layout) {
    case AgentIntegrationCardLayout::pill:
        return 210;
    case AgentIntegrationCardLayout::medium:
        return 300;
    case AgentIntegrationCardLayout::small:
    case AgentIntegrationCardLayout::legacy:
        break;
    }
    return 144;
}

AgentIntegrationPresentation presentation(const AgentIntegrationItem& item, AgentIntegrationCardLayout layout)
{
    AgentIntegrationPresentation p;
    p.toggleLabel = localizedFormat(u"Enable %@", {item.title});
    p.optionsLabel = localizedFormat(u"%@ options", {item.title});
    const bool enabled = item.enabled;
    const bool ready = enabled && item.connected;

    switch (layout) {
    case AgentIntegrationCardLayout::legacy:
        p.form = AgentIntegrationPresentation::Form::row;
        p.toggleEnabled = !item.unavailable;
        p.toggleHint = localizedText(u"Shows this agent in the sidebar and resumes configured connections");
        p.showsActions = enabled || item.canForget;
        if (enabled && item.connecting)
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::progress;
        else if (enabled && !item.connected)
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::button;
        p.showsMenu = p.showsActions;
        p.menuEnabled = !item.connecting;
        p.showsMessage = enabled && !item.message.isEmpty();
        p.stepComplete[0] = item.hasAccess;
        p.stepComplete[1] = item.hasAccess;
        p.stepComplete[2] = ready;
        p.stepTitles = {localizedText(u"Install & sign in"), localizedText(u"Allow access"), localizedText(u"Connected")};
        break;
    case AgentIntegrationCardLayout::pill:
        p.form = AgentIntegrationPresentation::Form::pill;
        p.toggleEnabled = !item.connecting && !item.unavailable;
        p.showsActions = enabled || item.canForget;
        if (enabled && !item.connected && !item.connecting)
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::button;
        p.showsMenu = p.showsActions;
        p.menuEnabled = !item.connecting;
        p.showsMessage = enabled && !item.message.isEmpty();
        if (item.connecting)
            p.indicator = AgentIntegrationPresentation::Indicator::progress;
        else if (ready)
            p.indicator = AgentIntegrationPresentation::Indicator::check;
        p.indicatorLit = enabled;
        p.toggleValue = enabled ? localizedText(u"On") : localizedText(u"Off");
        break;
    case AgentIntegrationCardLayout::small:
    case AgentIntegrationCardLayout::medium: {
        p.form = AgentIntegrationPresentation::Form::card;
        const bool usable = enabled && !item.hasAvailabilityMessage;
        p.toggleEnabled = !item.hasAvailabilityMessage;
        p.showsActions = true;
        if (usable && item.connecting)
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::progress;
        else if (usable && !(item.hasAccess && item.connected))
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::button;
        p.showsMenu = usable;
        p.stepComplete[0] = item.hasAccess;
        p.connectorOn[0] = item.hasAccess;
        p.stepComplete[1] = item.hasAccess;
        p.connectorOn[1] = ready;
        p.stepComplete[2] = ready;
        for (qsizetype i = 0; i < 3; ++i)
            p.stepTitles << item.setupStepLabels.value(i);
        p.width = agentIntegrationCardWidth(layout);
        p.height = 144;
        p.titleInHeader = layout == AgentIntegrationCardLayout::medium;
        p.showsStepTexts = layout == AgentIntegrationCardLayout::medium;
        break;
    }
    }
    return p;
}

AgentIntegrationMessageKind agentStatusMessageKind(const QString& status)
{
    using Kind = AgentIntegrationMessageKind;
    // Texts the coordinator looks up, and the few it passes on as written.
    const std::pair<QString, Kind> known[] = {
        {localizedText(u"Starting the shared Codex app-server…"), Kind::progress},
        {localizedText(u"Starting the local Claude Code observer…"), Kind::progress},
        {localizedText(u"Waiting for Codex folder access…"), Kind::progress},
        {localizedText(u"Waiting for Claude folder access…"), Kind::progress},
        {QStringLiteral("Directory access restored; reconnecting Claude Code…"), Kind::progress},
        {localizedText(u"Connected to the shared app-server"), Kind::success},
        {localizedText(u"Connected; no observable Claude sessions yet."), Kind::success},
        {localizedText(u"Connected; recovered 1 local Claude session."), Kind::success},
        {localizedText(u"Connected to 1 Claude session"), Kind::success},
        {localizedText(u"Claude task and usage updates enabled; waiting for activity."), Kind::success},
        {QStringLiteral("Directory access granted. Enable task and usage updates when you’re ready; your existing "
                        "status line is preserved."),
         Kind::success},
        {QStringLiteral("Claude Code found at ~/.claude."), Kind::success},
        {localizedText(u"Not connected"), Kind::warning},
        {localizedText(u"Codex is disabled"), Kind::warning},
        {localizedText(u"Claude Code is disabled"), Kind::warning},
        {localizedText(u"Claude Code is disabled; task and usage callbacks removed."), Kind::warning},
        {localizedText(u"Claude Code needs .claude directory access."), Kind::warning},
        {QStringLiteral("Claude Code needs .claude directory access."), Kind::warning},
        {localizedText(u"Choose your .codex folder when you’re ready to connect."), Kind::warning},
        {localizedText(u"Choose Connect to finish setting up Claude Code."), Kind::warning},
        {localizedText(u"Paused while this Mac sleeps"), Kind::warning},
    };
    for (const auto& [text, kind] : known) {
        if (status == text)
            return kind;
    }
    // The counted forms: the count put back into the same format gives the same text.
    static const QRegularExpression count(QStringLiteral("\\d+"));
    if (const QRegularExpressionMatch number = count.match(status); number.hasMatch()) {
        const std::int64_t n = number.captured().toLongLong();
        if (status == localizedFormat(u"Connected; recovered %lld local Claude sessions.", {n})
            || status == localizedFormat(u"Connected to %lld Claude sessions", {n}))
            return Kind::success;
    }
    // "<failure> Reconnecting…": the connection is being made again.
    const QString reconnecting = localizedFormat(u"%@ Reconnecting…", {QString()});
    if (!reconnecting.trimmed().isEmpty() && status.endsWith(reconnecting.trimmed()))
        return Kind::progress;
    return Kind::error;
}

namespace {

// The object name of a menu entry: "ProviderSetup.Option.<provider>.<action>".
QString optionObjectName(const QString& providerID, const QString& action)
{
    return QStringLiteral("ProviderSetup.Option.%1.%2").arg(providerID, action);
}

// The menu as one list: an entry with a submenu becomes a heading followed by its entries.
QVariantList flatMenu(const QList<AgentIntegrationOption>& options, const QString& providerID)
{
    QVariantList list;
    for (const AgentIntegrationOption& option : options) {
        const bool heading = !option.submenu.isEmpty();
        const QString action = heading ? QString() : option.action;
        list << QVariantMap{{QStringLiteral("action"), action},
                            {QStringLiteral("objectName"), optionObjectName(providerID, action)},
                            {QStringLiteral("title"), option.title},
                            {QStringLiteral("enabled"), option.enabled && !heading},
                            {QStringLiteral("heading"), heading}};
        for (const AgentIntegrationOption& entry : option.submenu) {
            list << QVariantMap{{QStringLiteral("action"), entry.action},
                                {QStringLiteral("objectName"), optionObjectName(providerID, entry.action)},
                                {QStringLiteral("title"), QStringLiteral("    ") + entry.title},
                                {QStringLiteral("enabled"), option.enabled && entry.enabled},
                                {QStringLiteral("heading"), false}};
        }
    }
    return list;
}

// The object names of the action controls every form of an item shows: the progress indicator,
// the connect control (its button, or its menu of credential sources) and their parts.
void insertActionObjectNames(QVariantMap& map, const QString& providerID)
{
    const QString connect = QStringLiteral("ProviderSetup.Connect.") + providerID;
    map.insert(QStringLiteral("progressObjectName"), QStringLiteral("ProviderSetup.Progress.") + providerID);
    map.insert(QStringLiteral("connectObjectName"), connect);
    map.insert(QStringLiteral("connectButtonObjectName"), connect + QStringLiteral(".Button"));
    map.insert(QStringLiteral("connectSourcesObjectName"), connect + QStringLiteral(".Sources"));
    map.insert(QStringLiteral("connectSourcesMenuObjectName"), connect + QStringLiteral(".Sources.Menu"));
}

QString formName(AgentIntegrationPresentation::Form form)
{
    switch (form) {
    case AgentIntegrationPresentation::Form::pill:
        return QStringLiteral("pill");
    case AgentIntegrationPresentation::Form::card:
        return QStringLiteral("card");
    case AgentIntegrationPresentation::Form::row:
        break;
    }
    return QStringLiteral("row");
}

QString slotName(AgentIntegrationPresentation::ActionSlot slot)
{
    switch (slot) {
    case AgentIntegrationPresentation::ActionSlot::progress:
        return QStringLiteral("progress");
    case AgentIntegrationPresentation::ActionSlot::button:
        return QStringLiteral("button");
    case AgentIntegrationPresentation::ActionSlot::none:
        break;
    }
    return QStringLiteral("none");
}

QString indicatorName(AgentIntegrationPresentation::Indicator indicator)
{
    switch (indicator) {
    case AgentIntegrationPresentation::Indicator::progress:
        return QStringLiteral("progress");
    case AgentIntegrationPresentation::Indicator::check:
        return QStringLiteral("check");
    case AgentIntegrationPresentation::Indicator::dot:
        break;
    }
    return QStringLiteral("dot");
}

} // namespace

QVariantMap toVariantMap(const AgentIntegrationItem& item, AgentIntegrationCardLayout layout)
{
    const AgentIntegrationPresentation p = presentation(item, layout);
    const auto complete = [](const QString& title, bool done) {
        return QVariantMap{
            {QStringLiteral("title"), title},
            {QStringLiteral("complete"), done},
            {QStringLiteral("accessibleName"),
             title + QStringLiteral(": ") + (done ? localizedText(u"Complete") : localizedText(u"Pending"))}};
    };
    QVariantList steps;
    for (int i = 0; i < 3; ++i) {
        QVariantMap step = complete(p.stepTitles.value(i), p.stepComplete[i]);
        step.insert(QStringLiteral("objectName"), QStringLiteral("ProviderSetup.Step%1.%2").arg(i + 1).arg(item.providerID));
        steps << step;
    }
    // The card's progress line: step, connector, step, connector, step.
    const VelmoraMainWindowStyle style;
    QVariantList track;
    for (int i = 0; i < 5; ++i) {
        if (i % 2 == 0) {
            QVariantMap step = steps[i / 2].toMap();
            const bool done = p.stepComplete[i / 2];
            step.insert(QStringLiteral("isStep"), true);
            step.insert(QStringLiteral("symbol"), done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
            step.insert(QStringLiteral("opacity"), done ? 0.65 : 0.35);
            step.insert(QStringLiteral("color"), QColor());
            track << step;
        } else {
            track << QVariantMap{{QStringLiteral("isStep"), false},
                                 {QStringLiteral("title"), QString()},
                                 {QStringLiteral("complete"), false},
                                 {QStringLiteral("accessibleName"), QString()},
                                 {QStringLiteral("symbol"), QString()},
                                 {QStringLiteral("opacity"), 1.0},
                                 {QStringLiteral("color"), style.connectorColor(p.connectorOn[i / 2])}};
        }
    }
    const QString& id = item.providerID;
    QVariantMap map{
        {QStringLiteral("cardObjectName"), QStringLiteral("AgentIntegrationWidget.") + id},
        {QStringLiteral("titleObjectName"), QStringLiteral("AgentIntegrationWidget.Title.") + id},
        {QStringLiteral("pillObjectName"), QStringLiteral("AgentIntegrationPill.") + id},
        {QStringLiteral("pillToggleObjectName"), QStringLiteral("ProviderPill.Toggle.") + id},
        {QStringLiteral("pillShadowObjectName"), QStringLiteral("ProviderPill.Shadow.") + id},
        {QStringLiteral("pillIndicatorObjectName"), QStringLiteral("ProviderPill.Indicator.") + id},
        {QStringLiteral("toggleObjectName"), QStringLiteral("ProviderSetup.Toggle.") + id},
        {QStringLiteral("actionsObjectName"), QStringLiteral("ProviderSetup.Actions.") + id},
        {QStringLiteral("optionsObjectName"), QStringLiteral("ProviderSetup.Options.") + id},
        {QStringLiteral("optionsMenuObjectName"), QStringLiteral("ProviderSetup.Options.%1.Menu").arg(id)},
        {QStringLiteral("messageObjectName"), QStringLiteral("ProviderSetup.Error.") + id},
        {QStringLiteral("retryCleanupObjectName"), QStringLiteral("ProviderSetup.RetryCleanup.") + id},
        {QStringLiteral("cardTrack"), track},
        {QStringLiteral("isRow"), p.form == AgentIntegrationPresentation::Form::row},
        {QStringLiteral("isPill"), p.form == AgentIntegrationPresentation::Form::pill},
        {QStringLiteral("isCard"), p.form == AgentIntegrationPresentation::Form::card},
        {QStringLiteral("showsProgress"), p.actionSlot == AgentIntegrationPresentation::ActionSlot::progress},
        {QStringLiteral("showsActionButton"), p.actionSlot == AgentIntegrationPresentation::ActionSlot::button},
        {QStringLiteral("showsOwnTitleLine"), !p.titleInHeader},
        {QStringLiteral("stepsTopMargin"), p.titleInHeader ? 18.0 : 10.0},
        {QStringLiteral("actionMenuShown"), !item.actionMenu.isEmpty()},
        {QStringLiteral("indicatorShowsProgress"), p.indicator == AgentIntegrationPresentation::Indicator::progress},
        {QStringLiteral("indicatorShowsCheck"), p.indicator == AgentIntegrationPresentation::Indicator::check},
        {QStringLiteral("indicatorShowsDot"), p.indicator == AgentIntegrationPresentation::Indicator::dot},
        {QStringLiteral("providerID"), item.providerID},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("enabled"), item.enabled},
        {QStringLiteral("connected"), item.connected},
        {QStringLiteral("message"), item.message},
        {QStringLiteral("messageKind"), rawValue(item.messageKind)},
        {QStringLiteral("messageColor"), VelmoraMainWindowStyle().messageColor(item.messageKind)},
        {QStringLiteral("actionTitle"), item.actionTitle},
        {QStringLiteral("actionAccessibleName"),
         item.actionAccessibilityLabel.isEmpty() ? item.actionTitle : item.actionAccessibilityLabel},
        {QStringLiteral("actionMenu"), flatMenu(item.actionMenu, item.providerID)},
        {QStringLiteral("options"), flatMenu(item.options, item.providerID)},
        {QStringLiteral("showsCleanupRetry"), item.showsCleanupRetry},
        {QStringLiteral("form"), formName(p.form)},
        {QStringLiteral("toggleEnabled"), p.toggleEnabled},
        {QStringLiteral("showsActions"), p.showsActions},
        {QStringLiteral("actionSlot"), slotName(p.actionSlot)},
        {QStringLiteral("showsMenu"), p.showsMenu},
        {QStringLiteral("menuEnabled"), p.menuEnabled},
        {QStringLiteral("showsMessage"), p.showsMessage},
        {QStringLiteral("steps"), steps},
        {QStringLiteral("connectors"), QVariantList{p.connectorOn[0], p.connectorOn[1]}},
        {QStringLiteral("indicator"), indicatorName(p.indicator)},
        {QStringLiteral("indicatorLit"), p.indicatorLit},
        {QStringLiteral("cardWidth"), p.width},
        {QStringLiteral("cardHeight"), p.height},
        {QStringLiteral("titleInHeader"), p.titleInHeader},
        {QStringLiteral("showsStepTexts"), p.showsStepTexts},
        {QStringLiteral("toggleLabel"), p.toggleLabel},
        {QStringLiteral("toggleHint"), p.toggleHint},
        {QStringLiteral("optionsLabel"), p.optionsLabel},
        {QStringLiteral("toggleValue"), p.toggleValue},
    };
    insertActionObjectNames(map, id);
    return map;
}

AgentIntegrationCompactPresentation compactPresentation(const AgentIntegrationItem& item,
                                                        AgentIntegrationCompactForm form)
{
    AgentIntegrationCompactPresentation p;
    p.form = form;
    switch (form) {
    case AgentIntegrationCompactForm::embedded:
        if (item.connecting)
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::progress;
        else if (item.enabled && !item.connected)
            p.actionSlot = AgentIntegrationPresentation::ActionSlot::button;
        break;
    case AgentIntegrationCompactForm::optionsOnly:
        p.controls = item.options;
        break;
    }
    return p;
}

QVariantMap toVariantMap(const AgentIntegrationItem& item, AgentIntegrationCompactForm form)
{
    const AgentIntegrationCompactPresentation p = compactPresentation(item, form);
    QVariantList controls;
    for (const AgentIntegrationOption& control : p.controls) {
        const QString name = QStringLiteral("AdditionalUsage.Control.%1.%2").arg(item.providerID, control.action);
        controls << QVariantMap{{QStringLiteral("action"), control.action},
                                {QStringLiteral("objectName"), name},
                                {QStringLiteral("buttonObjectName"), name + QStringLiteral(".Button")},
                                {QStringLiteral("sourcesObjectName"), name + QStringLiteral(".Sources")},
                                {QStringLiteral("sourcesMenuObjectName"), name + QStringLiteral(".Sources.Menu")},
                                {QStringLiteral("title"), control.title},
                                {QStringLiteral("enabled"), control.enabled},
                                {QStringLiteral("menu"), flatMenu(control.submenu, item.providerID)},
                                {QStringLiteral("hasMenu"), !control.submenu.isEmpty()}};
    }
    const bool embedded = form == AgentIntegrationCompactForm::embedded;
    QVariantMap map{
        {QStringLiteral("rowObjectName"),
         (embedded ? QStringLiteral("AdditionalUsage.Embedded.") : QStringLiteral("AdditionalUsage.Options.")) + item.providerID},
        {QStringLiteral("rowSpacing"), embedded ? 16.0 : 8.0},
        {QStringLiteral("showsProgress"), p.actionSlot == AgentIntegrationPresentation::ActionSlot::progress},
        {QStringLiteral("showsActionButton"), p.actionSlot == AgentIntegrationPresentation::ActionSlot::button},
        {QStringLiteral("actionMenuShown"), !item.actionMenu.isEmpty()},
        {QStringLiteral("providerID"), item.providerID},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("form"), form == AgentIntegrationCompactForm::embedded ? QStringLiteral("embedded")
                                                                                : QStringLiteral("optionsOnly")},
        {QStringLiteral("actionSlot"), slotName(p.actionSlot)},
        {QStringLiteral("actionTitle"), item.actionTitle},
        {QStringLiteral("actionAccessibleName"),
         item.actionAccessibilityLabel.isEmpty() ? item.actionTitle : item.actionAccessibilityLabel},
        {QStringLiteral("actionMenu"), flatMenu(item.actionMenu, item.providerID)},
        {QStringLiteral("controls"), controls},
    };
    insertActionObjectNames(map, item.providerID);
    return map;
}

} // namespace velmora
