#pragma once

// The provider sidebar of the main window: one row per listed provider with its name, status text
// and remaining percent, the selection bound to the stored provider choice (this computer) or to
// the window's remote choice, and the empty state that invites the user to set up agents. Main
// thread only.

#include "VelmoraRelay/app/destinations/velmora_provider_pages.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace velmora {

class DefaultsStore;
class RelayViewModel;

class VelmoraProviderSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the main window over its coordinator")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString selectedProviderID READ selectedProviderID NOTIFY rowsChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY rowsChanged)
    Q_PROPERTY(bool hasSetUpAction READ hasSetUpAction WRITE setHasSetUpAction NOTIFY rowsChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY rowsChanged)
    Q_PROPERTY(QString setUpTitle READ setUpTitle NOTIFY rowsChanged)

public:
    static constexpr char kSelectedProviderKey[] = "selectedAgentProvider";

    // `defaults` is the user's standard defaults domain.
    VelmoraProviderSidebarModel(RelayViewModel& coordinator, std::shared_ptr<DefaultsStore> defaults,
                                QObject* parent = nullptr);

    // The computer the window shows (this computer until the computer monitor says otherwise).
    void setShownComputer(const VelmoraShownComputer& computer);
    const VelmoraShownComputer& shownComputer() const { return m_computer; }
    // The inputs of every derivation, read now.
    VelmoraProviderPageInputs inputs() const;

    QList<VelmoraProviderSidebarRow> rowValues() const;
    QVariantList rows() const { return m_rows; }
    QString selectedProviderID() const;
    bool showsEmptyState() const { return m_rows.isEmpty() && m_hasSetUpAction; }
    bool hasSetUpAction() const { return m_hasSetUpAction; }
    void setHasSetUpAction(bool has);
    QString title() const;
    QString emptyTitle() const;
    QString emptyDetail() const;
    QString setUpTitle() const;
    // The choice made while another computer is shown; lasts as long as the window. Kept here
    // unless bound to the window's own view state.
    QString remoteProviderRawValue() const;
    void bindRemoteChoice(std::function<QString()> read, std::function<void(const QString&)> write);

    // The selection's setter: stores the choice for this computer, or only in the window's state
    // while another computer is shown.
    Q_INVOKABLE void select(const QString& providerID);
    // The empty state's button.
    Q_INVOKABLE void setUpAgents();
    Q_INVOKABLE void refresh();

signals:
    void rowsChanged();
    void setUpAgentsRequested();

private:
    RelayViewModel& m_coordinator;
    std::shared_ptr<DefaultsStore> m_defaults;
    VelmoraShownComputer m_computer;
    QString m_remoteProviderRawValue = QStringLiteral("codex");
    std::function<QString()> m_readRemoteChoice;
    std::function<void(const QString&)> m_writeRemoteChoice;
    bool m_hasSetUpAction = true;
    QVariantList m_rows;
    QString m_selected;
};

} // namespace velmora
