#pragma once

// How an agent provider is marked in the window: its tint, and what its 24-point icon draws (a
// monogram on a wash of the tint for the hook-integration tools, else the bundled
// "Provider-<id>" image). Also the arrangements of the integration items.

#include "VelmoraRelay/model/agent_provider.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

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
};

} // namespace velmora
