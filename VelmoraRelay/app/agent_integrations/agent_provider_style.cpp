/*
 * Turns a provider identifier from QML into a tint, a monogram, an image name or a display name.
 * The identifier is a raw word, parsed again on each call. Two parsers are involved: tint and name
 * look the word up as a provider, while the icon looks it up as a hook integration and then maps
 * the match to its provider. A word can therefore have a tint and still get an image instead of a
 * monogram.
 */
#include "VelmoraRelay/app/agent_integrations/agent_provider_style.h"

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"

namespace velmora {

namespace agent_provider_style {

namespace {

// The platform's named colours (velmora_palette.h).
const QColor& kCyan = VelmoraSystemColor::cyan();
const QColor& kOrange = VelmoraSystemColor::orange();
const QColor& kBlue = VelmoraSystemColor::blue();
const QColor& kTeal = VelmoraSystemColor::teal();
const QColor& kPurple = VelmoraSystemColor::purple();
const QColor& kIndigo = VelmoraSystemColor::indigo();
const QColor& kPink = VelmoraSystemColor::pink();
const QColor& kGreen = VelmoraSystemColor::green();
const QColor& kMint = VelmoraSystemColor::mint();

} // namespace

QColor tint(AgentProvider provider)
{
    switch (provider) {
    case AgentProvider::codex:
    case AgentProvider::cursor:
        return kCyan;
    case AgentProvider::grok:
    case AgentProvider::opencode:
        return kOrange;
    case AgentProvider::claude:
        return VelmoraPalette::claudeTint();
    case AgentProvider::antigravity:
    case AgentProvider::codebuddy:
        return kBlue;
    case AgentProvider::glm:
        return kTeal;
    case AgentProvider::kimi:
        return kPurple;
    case AgentProvider::qwen:
        return kIndigo;
    case AgentProvider::minimax:
        return kPink;
    case AgentProvider::trae:
        return kGreen;
    case AgentProvider::qoder:
        return kMint;
    }
    // Any value without a case of its own falls back to cyan, the colour codex and cursor share.
    return kCyan;
}

IconContent iconContent(QStringView providerID)
{
    // The type_identity argument carries no data; it only names the enum to parse into.
    if (const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), providerID)) {
        const AgentProvider provider = agent_activity_integration::provider(*integration);
        return {agent_provider::monogram(provider), tint(provider), QString()};
    }
    // Any other word lands here unchecked, so an identifier x gives the image name Provider-x and
    // an invalid colour.
    return {QString(), QColor(), QStringLiteral("Provider-") + providerID.toString()};
}

} // namespace agent_provider_style

QColor VelmoraProviderStyle::tint(const QString& providerID) const
{
    const auto provider = agent_provider::fromRawValue(providerID);
    // An unknown word gives transparent, which is a valid colour, unlike the invalid one in
    // iconContent.
    return provider ? agent_provider_style::tint(*provider) : QColor(Qt::transparent);
}

QString VelmoraProviderStyle::iconMonogram(const QString& providerID) const
{
    return agent_provider_style::iconContent(providerID).monogram;
}

QString VelmoraProviderStyle::iconImage(const QString& providerID) const
{
    return agent_provider_style::iconContent(providerID).imageName;
}

QString VelmoraProviderStyle::displayName(const QString& providerID) const
{
    const auto provider = agent_provider::fromRawValue(providerID);
    return provider ? agent_provider::displayName(*provider) : QString();
}

} // namespace velmora

#include "moc_agent_provider_style.cpp"
