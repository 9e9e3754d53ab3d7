#pragma once

// One item of the agent integrations settings page (a built-in provider, a hook-integration tool
// or a usage-only provider) as plain values, and everything its row, pill or card shows for it:
// which controls are present, enabled and complete, and the texts they carry.

#include "VelmoraRelay/app/agent_integrations/agent_provider_style.h"
#include "VelmoraRelay/app/window/velmora_main_window_style.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace velmora {

// One entry of an item's options menu, or of the source menu of an access button.
struct AgentIntegrationOption {
    // What choosing it does: "allowAccess", "chooseCustomLocation", "refresh", "forget", or
    // "source:<raw value>" / "customSource:<raw value>" for a credential source.
    QString action;
    QString title;
    bool enabled = true;
    // A menu of sources instead of a button (GLM's access buttons).
    QList<AgentIntegrationOption> submenu;
    bool operator==(const AgentIntegrationOption&) const = default;
};

// What an item's message says, and so the colour it is drawn in.
using AgentIntegrationMessageKind = VelmoraMessageKind;

// The kind of a connection status text of the coordinator (the Codex connection message, the
// Claude message), in the application language: work under way, a connection made, a state that
// needs the user, or (any other text: the failures the coordinator passes on as they come) an
// error.
AgentIntegrationMessageKind agentStatusMessageKind(const QString& status);

// The inputs of one item, as its builder derives them.
struct AgentIntegrationItem {
    QString providerID;
    QString title;
    bool enabled = false;
    bool hasAccess = false;
    bool connected = false;
    bool connecting = false;
    // Rows and pills only.
    bool canForget = false;
    bool unavailable = false;
    QString message;
    AgentIntegrationMessageKind messageKind = AgentIntegrationMessageKind::error;
    // Cards only: the three step titles, already looked up in the application language.
    QStringList setupStepLabels;
    bool hasAvailabilityMessage = false;
    // The action button: its title, its accessibility label and, for a source menu, its entries.
    QString actionTitle;
    QString actionAccessibilityLabel;
    QList<AgentIntegrationOption> actionMenu;
    QList<AgentIntegrationOption> options;
    // Claude's clean-up retry button under the item.
    bool showsCleanupRetry = false;
    bool operator==(const AgentIntegrationItem&) const = default;
};

// What the form chosen by the layout shows for an item.
struct AgentIntegrationPresentation {
    enum class Form { row, pill, card };
    enum class ActionSlot { none, progress, button };
    enum class Indicator { dot, progress, check };

    Form form = Form::row;
    // The toggle can be changed.
    bool toggleEnabled = true;
    // Row and pill: the action line; card: always (its bottom row).
    bool showsActions = false;
    ActionSlot actionSlot = ActionSlot::none;
    bool showsMenu = false;
    bool menuEnabled = true;
    // The message line (rows and pills only, while enabled).
    bool showsMessage = false;
    // Setup steps 1 to 3 and, on cards, the two connectors.
    bool stepComplete[3] = {false, false, false};
    bool connectorOn[2] = {false, false};
    QStringList stepTitles;
    // Pill: the state indicator, and whether the dot is lit.
    Indicator indicator = Indicator::dot;
    bool indicatorLit = false;
    // Card geometry; the title sits in the header (medium) or on its own line (small).
    double width = 0;
    double height = 0;
    bool titleInHeader = false;
    bool showsStepTexts = false;
    // Accessibility texts.
    QString toggleLabel;
    QString toggleHint;
    QString optionsLabel;
    QString toggleValue;
};

AgentIntegrationPresentation presentation(const AgentIntegrationItem& item, AgentIntegrationCardLayout layout);

// The card width by layout: pill 210, medium 300, any other 144.
double agentIntegrationCardWidth(AgentIntegrationCardLayout layout);

// The item and its presentation as one map for QML, with the whole object name of each of its
// controls ("toggleObjectName", "connectObjectName", ..., and "objectName" in each step and menu
// entry), so that the view names nothing itself.
QVariantMap toVariantMap(const AgentIntegrationItem& item, AgentIntegrationCardLayout layout);

// The two card-less forms of a usage provider's row. Neither shows a message.
enum class AgentIntegrationCompactForm {
    // The controls alone, beside whatever the host shows: a progress indicator while busy, else the
    // access button while enabled and not connected, else nothing.
    embedded,
    // The option controls alone, laid out as controls instead of a menu.
    optionsOnly,
};

struct AgentIntegrationCompactPresentation {
    AgentIntegrationCompactForm form = AgentIntegrationCompactForm::embedded;
    // Embedded form only.
    AgentIntegrationPresentation::ActionSlot actionSlot = AgentIntegrationPresentation::ActionSlot::none;
    // Options-only form: the item's options, in order.
    QList<AgentIntegrationOption> controls;
};

AgentIntegrationCompactPresentation compactPresentation(const AgentIntegrationItem& item,
                                                        AgentIntegrationCompactForm form);

// The item in a compact form as one map for QML: "form" ("embedded" or "optionsOnly"),
// "actionSlot", "controls" (each with its "menu" of sources, empty for a plain button) and the
// item's identifier, title and action, with the object names of the controls as above.
QVariantMap toVariantMap(const AgentIntegrationItem& item, AgentIntegrationCompactForm form);

} // namespace velmora
