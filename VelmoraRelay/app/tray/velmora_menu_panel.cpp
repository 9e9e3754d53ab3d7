/*
 * Reduces the connection and account flags to one status, then maps that status to a text, a dot
 * colour and a settings section. The mappings keep no state, so a caller gets current results by
 * asking again. In each mapping from a status, needsAttention leaves the switch and takes the
 * return after it, which also catches a value outside the enum.
 */
#include "VelmoraRelay/app/tray/velmora_menu_panel.h"

#include "VelmoraRelay/model/localized_text.h"

#include <QGuiApplication>
#include <QPalette>

namespace velmora {

QString VelmoraMenuPanel::statusText(Status status)
{
    switch (status) {
    case Status::ready:
        return localizedText(u"Connected");
    case Status::connecting:
        return localizedText(u"Connecting…");
    case Status::signedOut:
        return localizedText(u"Sign in required");
    // A missing folder grant reads the same as general attention here; only settingsSection tells
    // the two apart.
    case Status::needsAgentAccess:
    case Status::needsAttention:
        break;
    }
    return localizedText(u"Needs attention");
}

VelmoraMenuPanel::DotColor VelmoraMenuPanel::dotColor(Status status)
{
    switch (status) {
    case Status::ready:
        return DotColor::green;
    case Status::connecting:
    case Status::signedOut:
        return DotColor::secondary;
    case Status::needsAgentAccess:
    case Status::needsAttention:
        break;
    }
    return DotColor::orange;
}

QColor VelmoraMenuPanel::color(DotColor dot)
{
    switch (dot) {
    case DotColor::green:
        return QColor(52, 199, 89);
    case DotColor::orange:
        return QColor(255, 149, 0);
    case DotColor::secondary:
        break;
    }
    // The secondary label colour: the palette's text at half strength.
    QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // This replaces the alpha of the palette colour rather than multiplying it. The palette is
    // read at each call, so an image drawn earlier keeps its old colour.
    text.setAlphaF(0.5f);
    return text;
}

VelmoraMenuPanel::Status menuStatus(const VelmoraMenuStatusInputs& inputs)
{
    using Status = VelmoraMenuPanel::Status;
    // Without a cloud project, the sign-in, session-busy and verified-relay flags are not
    // consulted. One connected local agent is enough for ready, provided nothing is connecting and
    // no grant is missing.
    if (!inputs.isCloudConfigured) {
        if (inputs.isConnecting)
            return Status::connecting;
        if (inputs.needsCodexHomeAuthorization || inputs.needsGrokHomeAuthorization || inputs.needsClaudeHomeAuthorization)
            return Status::needsAgentAccess;
        if (inputs.isConnected || inputs.hasConnectedLocalAgent)
            return Status::ready;
        return Status::needsAttention;
    }
    if (!inputs.isSignedIn)
        return Status::signedOut;
    // Tested before the grants, so a signed-in user with a busy session and a missing grant sees
    // connecting until the session settles.
    if (inputs.isConnecting || inputs.isSessionBusy)
        return Status::connecting;
    if (inputs.needsCodexHomeAuthorization || inputs.needsGrokHomeAuthorization || inputs.needsClaudeHomeAuthorization)
        return Status::needsAgentAccess;
    // A connection alone is not enough here: connected to a relay that is not verified falls
    // through to needsAttention.
    if (inputs.isConnected && inputs.hasVerifiedSelectedRelay)
        return Status::ready;
    return Status::needsAttention;
}

VelmoraMacSettingsSection settingsSection(VelmoraMenuPanel::Status status)
{
    switch (status) {
    case VelmoraMenuPanel::Status::ready:
    case VelmoraMenuPanel::Status::connecting:
    case VelmoraMenuPanel::Status::signedOut:
        return VelmoraMacSettingsSection::account;
    case VelmoraMenuPanel::Status::needsAgentAccess:
        return VelmoraMacSettingsSection::agents;
    case VelmoraMenuPanel::Status::needsAttention:
        break;
    }
    return VelmoraMacSettingsSection::relay;
}

} // namespace velmora
