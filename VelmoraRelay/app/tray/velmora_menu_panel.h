#pragma once

// The tray item's menu: one status line with a coloured dot, then "Open Velmora", "Settings…" and
// "Quit Velmora". The status is boiled down from the coordinator and the account session; the
// settings entry opens the settings section that fits the status at the moment it is chosen.

#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"

#include <QColor>
#include <QString>

namespace velmora {

struct VelmoraMenuPanel {
    enum class Status { ready, connecting, signedOut, needsAgentAccess, needsAttention };

    // The colour a status dot is filled with.
    enum class DotColor { green, secondary, orange };

    // The status line in the chosen application language, looked up at each call.
    static QString statusText(Status status);
    static DotColor dotColor(Status status);
    // The colour of the dot as drawn; the secondary colour follows the palette's light or dark text.
    static QColor color(DotColor dot);
};

// What the status is made from: the session's identity and busy flag, the coordinator's connection
// and folder-grant flags, and whether the selected relay is the one verified for the account.
struct VelmoraMenuStatusInputs {
    bool isSignedIn = false;
    bool isSessionBusy = false;
    bool hasVerifiedSelectedRelay = false;
    bool isConnected = false;
    bool isConnecting = false;
    bool needsCodexHomeAuthorization = false;
    bool needsGrokHomeAuthorization = false;
    bool needsClaudeHomeAuthorization = false;
    // Whether this computer names a cloud project at all; without one nobody can sign in.
    bool isCloudConfigured = true;
    // Grok or Claude Code is connected (Codex is `isConnected`).
    bool hasConnectedLocalAgent = false;
};

// The first matching rule wins: signed out; connecting (the coordinator or the session); a missing
// Codex, Grok or Claude folder grant; connected with the verified relay; otherwise attention.
// Without a cloud configuration there is no account to ask for: the status follows the agents'
// connection (connecting, a missing grant, any agent connected, otherwise attention).
VelmoraMenuPanel::Status menuStatus(const VelmoraMenuStatusInputs& inputs);

// The settings section "Settings…" opens for a status: account, agents or relay (Devices).
VelmoraMacSettingsSection settingsSection(VelmoraMenuPanel::Status status);

} // namespace velmora
