#include "VelmoraRelay/app/agent_integration_item.h"

#include "VelmoraRelay/model/localized_text.h"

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

namespace {

// The menu as one list: an entry with a submenu becomes a heading followed by its entries.
QVariantList flatMenu(const QList<AgentIntegrationOption>& options)
{
    QVariantList list;
    for (const AgentIntegrationOption& option : options) {
        const bool heading = !option.submenu.isEmpty();
        list << QVariantMap{{QStringLiteral("action"), heading ? QString() : option.action},
                            {QStringLiteral("title"), option.title},
                            {QStringLiteral("enabled"), option.enabled && !heading},
                            {QStringLiteral("heading"), heading}};
        for (const AgentIntegrationOption& entry : option.submenu) {
            list << QVariantMap{{QStringLiteral("action"), entry.action},
                                {QStringLiteral("title"), QStringLiteral("    ") + entry.title},
                                {QStringLiteral("enabled"), option.enabled && entry.enabled},
                                {QStringLiteral("heading"), false}};
        }
    }
    return list;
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
    for (int i = 0; i < 3; ++i)
        steps << complete(p.stepTitles.value(i), p.stepComplete[i]);
    return {
        {QStringLiteral("providerID"), item.providerID},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("enabled"), item.enabled},
        {QStringLiteral("connected"), item.connected},
        {QStringLiteral("message"), item.message},
        {QStringLiteral("actionTitle"), item.actionTitle},
        {QStringLiteral("actionAccessibleName"),
         item.actionAccessibilityLabel.isEmpty() ? item.actionTitle : item.actionAccessibilityLabel},
        {QStringLiteral("actionMenu"), flatMenu(item.actionMenu)},
        {QStringLiteral("options"), flatMenu(item.options)},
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
        controls << QVariantMap{{QStringLiteral("action"), control.action},
                                {QStringLiteral("title"), control.title},
                                {QStringLiteral("enabled"), control.enabled},
                                {QStringLiteral("menu"), flatMenu(control.submenu)}};
    }
    return {
        {QStringLiteral("providerID"), item.providerID},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("form"), form == AgentIntegrationCompactForm::embedded ? QStringLiteral("embedded")
                                                                                : QStringLiteral("optionsOnly")},
        {QStringLiteral("actionSlot"), slotName(p.actionSlot)},
        {QStringLiteral("actionTitle"), item.actionTitle},
        {QStringLiteral("actionAccessibleName"),
         item.actionAccessibilityLabel.isEmpty() ? item.actionTitle : item.actionAccessibilityLabel},
        {QStringLiteral("actionMenu"), flatMenu(item.actionMenu)},
        {QStringLiteral("controls"), controls},
    };
}

} // namespace velmora
