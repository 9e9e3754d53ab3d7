#pragma once

// The main window's choice between this computer and another computer of the signed-in account.
// The monitor keeps the account's other active computers (in display order), the user's choice
// (stored per account), and, while the window is visible and a remote computer is chosen, the
// last snapshot of that computer's published activity, fetched again and again through the
// account session, with a status message and a freshness verdict.
//
// Refreshing: one fetch in flight at a time; the next one follows the previous answer after
// `retryDelay` (15 s while healthy; after a failure the server's retry-after, else doubled within
// 30-120 s). Every cancelRefresh() replaces the revision token, and a fetch whose token, target
// or loop has gone by the time it answers changes nothing, not even `isLoading`.
//
// The computer menu: computers with the same name (folded for case and diacritics in the current
// locale) form one group; groups go by name in natural order, each group by registration date.
// Main thread only.

#include "VelmoraRelay/account/velmora_account_device.h"
#include "VelmoraRelay/account/velmora_account_failure.h"
#include "VelmoraRelay/account_views/velmora_panel_tasks.h"
#include "VelmoraRelay/relay/velmora_account_device.h"
#include "VelmoraRelay/relay/velmora_remote_computer_snapshot.h"

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/scheduler.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velmora {

class Clock;
class DefaultsStore;
class VelmoraAccountSession;

// The identifier of this computer among the account's computers.
inline constexpr char16_t kThisComputerSelectionID[] = u"this-mac";

struct VelmoraComputerConnection {
    VelmoraOwnedRelay computer;
    QString id() const { return computer.relayTenantId; }
    bool operator==(const VelmoraComputerConnection&) const = default;
};

struct VelmoraComputerConnectionGroup {
    QString id;
    QString name;
    QList<VelmoraComputerConnection> connections;
    bool operator==(const VelmoraComputerConnectionGroup&) const = default;
};

// One entry of the computer menu: the identifier to choose when it is picked.
struct VelmoraComputerMenuItem {
    QString title;
    QString representedID;
    bool isOn = false;
    bool isEnabled = true;
    bool operator==(const VelmoraComputerMenuItem&) const = default;
};

class VelmoraComputerMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window makes its computer monitor.")

    Q_PROPERTY(QString selectedID READ selectedID NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isRemote READ isRemote NOTIFY changed)

public:
    using ReadError = std::variant<VelmoraRemoteComputerError, VelmoraAccountFailure>;
    using FetchResult = Expected<std::optional<VelmoraRemoteComputerSnapshot>, ReadError>;
    using Fetch = std::function<QCoro::Task<FetchResult>(QString relayTenantID)>;

    static constexpr double kHealthyRetrySeconds = 15;

    VelmoraComputerMonitor(std::shared_ptr<DefaultsStore> defaults, bool automaticallyRefresh,
                           Clock& clock = SystemClock::shared(), Scheduler& scheduler = SystemScheduler::shared(),
                           QObject* parent = nullptr);
    ~VelmoraComputerMonitor() override;

    // ---- Published state ----
    const QString& selectedID() const { return m_selectedID; }
    const QList<VelmoraOwnedRelay>& computers() const { return m_computers; }
    const std::optional<VelmoraRemoteComputerSnapshot>& snapshot() const { return m_snapshot; }
    const QString& message() const { return m_message; }
    bool isLoading() const { return m_isLoading; }
    bool isRemote() const { return m_selectedID != QStringView(kThisComputerSelectionID); }
    // Seconds since 1970 of the last completed fetch attempt (or visibility change).
    double observedAt() const { return m_observedAt; }
    void stampObservedAt();

    // ---- Inner state (read by tests and the window) ----
    const std::optional<VelmoraAccountOperationContext>& context() const { return m_context; }
    double retryDelay() const { return m_retryDelay; }
    bool isRefreshing() const { return m_loopRunning; }
    const QHash<QString, std::int64_t>& registrationDates() const { return m_registrationDates; }
    bool visible() const { return m_visible; }
    // Set by the owner; it then calls refreshSelection() or cancelRefresh() itself.
    void setVisible(bool visible) { m_visible = visible; }

    // Binds the monitor to the session (held weakly); the same session again changes nothing.
    void attach(VelmoraAccountSession* session);
    void apply(std::optional<VelmoraAccountOperationContext> context, const QList<VelmoraOwnedRelay>& relays,
               const std::optional<QString>& selectedRelayTenantID, const QList<VelmoraAccountDevice>& devices,
               std::optional<Fetch> fetch = std::nullopt);
    Q_INVOKABLE void select(const QString& id);
    void refreshSelection();
    void cancelRefresh();

    std::optional<VelmoraOwnedRelay> selectedComputer() const;
    bool hasFreshSnapshot() const;
    static QString selectionDefaultsKey(const QString& accountID);

    // ---- The computer menu ----
    // The locale names are sorted and folded in; the application language's when none is set.
    void setLocale(std::optional<QLocale> locale);
    QLocale locale() const;
    QList<VelmoraComputerConnectionGroup> connectionGroups() const;
    // "This Mac", every computer by group, and an "Unavailable computer" entry while the chosen
    // computer is not listed; the first entry that is on comes first.
    QList<VelmoraComputerMenuItem> menuItems() const;
    static QString displayName(const VelmoraOwnedRelay& computer);

    // Resolves when every fetch started so far (and those started meanwhile) has answered.
    QCoro::Task<void> settled() { return m_tasks.settled(); }

signals:
    void changed();

private:
    static QCoro::Task<void> runAttempt(QPointer<VelmoraComputerMonitor> self, QUuid loopToken);
    void reloadFromSession();
    void scheduleNext(QUuid loopToken);
    void setSelectedID(const QString& id);

    std::shared_ptr<DefaultsStore> m_defaults;
    bool m_automaticallyRefresh;
    Clock& m_clock;
    Scheduler& m_scheduler;
    std::optional<QLocale> m_locale;

    QString m_selectedID = QString::fromUtf16(kThisComputerSelectionID);
    QList<VelmoraOwnedRelay> m_computers;
    std::optional<VelmoraRemoteComputerSnapshot> m_snapshot;
    QString m_message;
    bool m_isLoading = false;
    double m_observedAt = 0;

    std::optional<VelmoraAccountOperationContext> m_context;
    std::optional<Fetch> m_fetch;
    QPointer<VelmoraAccountSession> m_account;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_loopRunning = false;
    ScheduledWork m_nextAttempt;
    QUuid m_revision = QUuid::createUuid();
    bool m_visible = false;
    double m_retryDelay = kHealthyRetrySeconds;
    QHash<QString, std::int64_t> m_registrationDates;
    VelmoraPanelTasks m_tasks;
};

} // namespace velmora
