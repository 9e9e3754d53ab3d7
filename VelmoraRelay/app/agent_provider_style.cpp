/*
 * Holds the fixed colour of each agent provider and answers QML's questions about how to mark one.
 * The singleton's methods take a raw identifier and keep no state: tint and displayName resolve it
 * to a provider, while iconMonogram and iconImage build the full icon record and hand back one
 * field. That record carries either a monogram with its tint or an image name, depending on
 * whether the identifier parses as a hook integration.
 */
#include "VelmoraRelay/app/agent_provider_style.h"

#include "VelmoraRelay/activity_hooks/agent_activity_integration.h"

namespace velmora {

namespace agent_provider_style {

namespace {

// The platform's named colours, in their dark-appearance values (the window is dark).
const QColor kCyan(0x64, 0xd2, 0xff);
// The three bytes are red, green and blue, and alpha defaults to opaque: this one is 255, 159, 10.
const QColor kOrange(0xff, 0x9f, 0x0a);
const QColor kBlue(0x0a, 0x84, 0xff);
const QColor kTeal(0x40, 0xc8, 0xe0);
const QColor kPurple(0xbf, 0x5a, 0xf2);
const QColor kIndigo(0x5e, 0x5c, 0xe6);
const QColor kPink(0xff, 0x37, 0x5f);
const QColor kGreen(0x30, 0xd1, 0x58);
const QColor kMint(0x66, 0xd4, 0xcf);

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
        // Given as fractions of full intensity, unlike the byte values above: 0.88 is about 224 of
        // 255.
        return QColor::fromRgbF(0.88f, 0.46f, 0.34f, 1.0f);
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
    return kCyan;
}

IconContent iconContent(QStringView providerID)
{
    if (const auto integration = fromRawValue(std::type_identity<AgentActivityIntegration>(), providerID)) {
        const AgentProvider provider = agent_activity_integration::provider(*integration);
        // Monogram and tint are both keyed by provider, hence the mapping first; the image name
        // stays empty.
        return {agent_provider::monogram(provider), tint(provider), QString()};
    }
    return {QString(), QColor(), QStringLiteral("Provider-") + providerID.toString()};
}

} // namespace agent_provider_style

QColor VelmoraProviderStyle::tint(const QString& providerID) const
{
    const auto provider = agent_provider::fromRawValue(providerID);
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
    // An unknown identifier gives an empty name, not the raw word.
    return provider ? agent_provider::displayName(*provider) : QString();
}

} // namespace velmora
