#pragma once

// How an agent provider is marked in the window: its tint, and what its 24-point icon draws (a
// monogram on a wash of the tint for the hook-integration tools, else the bundled
// "Provider-<id>" image). Also the arrangements of the integration items.

#include "VelmoraRelay/model/agent_provider.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace velmora {

// The arrangements of the agent integration items; compared by case.
enum class AgentIntegrationCardLayout { small, medium, legacy, pill };

namespace agent_provider_style {

// One colour per provider.
QColor tint(AgentProvider provider);

// What a provider icon draws for an identifier.
struct IconContent {
    // Non-empty for the hook-integration tools: the monogram drawn in the tint on a 0.14 wash.
    QString monogram;
    QColor tint;
    // Otherwise: the image "Provider-" followed by the identifier (absent for a word that is no
    // provider, so the frame stays empty).
    QString imageName;
    bool operator==(const IconContent&) const = default;
};
IconContent iconContent(QStringView providerID);

} // namespace agent_provider_style

// The provider style for QML: `VelmoraProviderStyle.tint("codex")`.
class VelmoraProviderStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit VelmoraProviderStyle(QObject* parent = nullptr) : QObject(parent) {}

    // Transparent for a word that is no provider.
    Q_INVOKABLE QColor tint(const QString& providerID) const;
    Q_INVOKABLE QString iconMonogram(const QString& providerID) const;
    Q_INVOKABLE QString iconImage(const QString& providerID) const;
    Q_INVOKABLE QString displayName(const QString& providerID) const;
    // Whether the badge is a monogram (the hook-integration tools) rather than an image.
    Q_INVOKABLE bool hasMonogram(const QString& providerID) const { return !iconMonogram(providerID).isEmpty(); }
    // The monogram badge scales with its shorter side from its 24-point design: corner radius 7,
    // letter size 13.
    Q_INVOKABLE double badgeRadius(double width, double height) const { return 7 * std::min(width, height) / 24; }
    Q_INVOKABLE double monogramSize(double width, double height) const { return 13 * std::min(width, height) / 24; }
};

} // namespace velmora
