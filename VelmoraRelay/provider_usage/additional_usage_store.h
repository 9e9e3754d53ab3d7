#pragma once

// The one place that holds the state of the additional usage providers: which are enabled, which
// access grant each has, its latest reading, its status message and whether a poll runs. Every
// enabled provider with a grant is polled by a loop of its own on the injected scheduler; each loop
// carries a generation, and whatever a superseded loop still delivers is dropped. The settings live
// in a defaults domain; readings and messages only in memory. Main thread only.

#include "VelmoraRelay/model/codex_usage_snapshot.h"
#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class CodeBuddyUsageClient;
class DefaultsStore;
class Scheduler;

// An error of the access setup, shown to the user by its description.
struct ProviderSetupError {
    enum class Kind {
        // The setup the store refuses itself ("Velmora.ProviderSetup" codes 1 to 3).
        setup,
        // The panel was cancelled, or another panel was open (it came to the front).
        cancelled,
        // The chosen item is not the default location.
        location,
        // The bookmark of the chosen item could not be made.
        bookmark,
    };
    inline static const QString kDomain = QStringLiteral("Velmora.ProviderSetup");

    Kind kind = Kind::setup;
    // For setup: 1 not allowed in this build, 2 sign-in ended without a grant, 3 grant not kept.
    int code = 0;
    QString description;

    bool operator==(const ProviderSetupError&) const = default;
};

struct AdditionalUsageStoreEnvironment {
    // Null means the real scheduler and the system clock.
    Scheduler* scheduler = nullptr;
    const Clock* clock = nullptr;
    // The client of the CodeBuddy sign-in and sign-out; null means the application's.
    CodeBuddyUsageClient* codeBuddy = nullptr;
    // The user's home folder for the default locations; empty means the account's.
    QString homeDirectory;
};

class AdditionalUsageStore final : public QObject {
    Q_OBJECT
    // Raw values of the providers, in declaration order.
    Q_PROPERTY(QStringList enabled READ enabledNames NOTIFY enabledChanged)
    Q_PROPERTY(QStringList refreshing READ refreshingNames NOTIFY refreshingChanged)
    // Raw value to message text.
    Q_PROPERTY(QVariantMap messages READ messageMap NOTIFY messagesChanged)
    // Raw values of the providers that hold a reading.
    Q_PROPERTY(QStringList withReadings READ readingNames NOTIFY readingsChanged)
    Q_PROPERTY(bool allowsPersonalProviders READ allowsPersonalProviders CONSTANT)

public:
    using Provider = AdditionalUsageProvider;
    using FetchResult = Expected<AdditionalUsageReading, AdditionalUsageFailure>;
    // Reads one provider's usage; may do its work on other threads but resumes on the main thread.
    using Fetch = std::function<QCoro::Task<FetchResult>(Provider, AdditionalUsageAccess)>;

    inline static constexpr std::chrono::seconds kDefaultInterval{300};
    // Rate limits are waited out in pieces of at most this.
    inline static constexpr std::chrono::seconds kLongestSleep{86'400};
    // A rate limit never waits less than this.
    inline static constexpr double kShortestRetrySeconds = 300;

    using Environment = AdditionalUsageStoreEnvironment;

    // Restores the persisted state and starts the loops of the enabled providers. A null defaults
    // domain means the provider defaults of the user's standard domain (the isolated suite in a
    // QA run).
    AdditionalUsageStore(std::shared_ptr<DefaultsStore> defaults, std::optional<VelmoraQAConfiguration> qaConfiguration,
                         Fetch fetch, std::chrono::milliseconds interval, Environment environment = {},
                         QObject* parent = nullptr);
    ~AdditionalUsageStore() override;

    // The application's: the standard defaults, the current QA configuration, the usage fetch and
    // an interval of 300 s. Created on first use.
    static AdditionalUsageStore& shared();

    // "additionalUsage.v1.<raw value>"; the keys add ".enabled", ".source", ".bookmark", ".retry".
    static QString defaultsKeyPrefix(Provider provider);

    const QSet<Provider>& enabled() const { return m_enabled; }
    const QHash<Provider, AdditionalUsageReading>& readings() const { return m_readings; }
    const QHash<Provider, QString>& messages() const { return m_messages; }
    const QSet<Provider>& refreshing() const { return m_refreshing; }
    bool allowsPersonalProviders() const { return m_allowsPersonalProviders; }
    // Called after each settled change (not for the in-progress messages).
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    Q_INVOKABLE void setEnabled(bool enabled, AdditionalUsageProvider provider);
    // Stores the grant (enabled providers, supported sources only) and polls with it at once.
    void saveAccess(const AdditionalUsageAccess& access, Provider provider);
    // Turns the provider off and forgets its grant; CodeBuddy is also signed out.
    void removeAccess(Provider provider);
    // Polls again now (unless a poll runs or a rate limit lies ahead).
    void refresh(Provider provider);
    bool hasAccess(Provider provider) const { return m_accesses.contains(provider); }
    std::optional<AdditionalUsageAccess> access(Provider provider) const;
    std::optional<double> retryDate(Provider provider) const;
    QString statusText(Provider provider) const;
    // The message a settings row shows: only while enabled with a grant, no reading, no poll.
    std::optional<QString> visibleMessage(Provider provider) const;
    CodexUsageSnapshot usageSnapshot(Provider provider) const;
    // All five, keyed by raw value.
    QHash<QString, CodexUsageSnapshot> usageSnapshots() const;

    // Obtains a grant: CodeBuddy through the browser sign-in, Antigravity without anything to
    // pick, the others through an open panel at the tool's default location (any item when a custom
    // location is allowed), kept as a read-only bookmark. The provider is enabled whatever the
    // outcome (unless the build refuses it).
    QCoro::Task<Expected<void, ProviderSetupError>> setUp(Provider provider,
                                                          std::optional<AdditionalUsageSource> source = std::nullopt,
                                                          bool allowsCustomLocation = false);
    // Starts the CodeBuddy sign-in unless one runs or CodeBuddy is off; returns at once.
    void signInCodeBuddy();
    bool isSigningInCodeBuddy() const { return m_signIn != nullptr; }

    // The default source of a provider and the default location of a file or folder source.
    static AdditionalUsageSource defaultSource(Provider provider);
    QUrl defaultLocation(AdditionalUsageSource source) const;

signals:
    void enabledChanged();
    void readingsChanged();
    void messagesChanged();
    void refreshingChanged();

private:
    struct SignIn;

    QStringList enabledNames() const;
    QStringList refreshingNames() const;
    QVariantMap messageMap() const;
    QStringList readingNames() const;

    void startPolling(Provider provider);
    void stopPolling(Provider provider);
    QCoro::Task<void> pollLoop(Provider provider, AdditionalUsageAccess access, QUuid generation);
    // The date (epoch seconds) to wait for, or 0 to fetch at once; none ends the loop.
    std::optional<double> beginPoll(Provider provider, const QUuid& generation);
    void applyReading(const AdditionalUsageReading& reading, Provider provider, const QUuid& generation);
    void applyFailure(const AdditionalUsageFailure& failure, Provider provider, const QUuid& generation);
    bool isCurrent(Provider provider, const QUuid& generation) const;
    QCoro::Task<void> runSignIn(std::shared_ptr<SignIn> signIn);
    QCoro::Task<std::optional<QString>> choosePanel(Provider provider, AdditionalUsageSource source,
                                                    bool allowsCustomLocation);

    void setMessage(Provider provider, const QString& message);
    void removeMessage(Provider provider);
    void setRefreshing(Provider provider, bool refreshing);
    void removeReading(Provider provider);
    void changed();
    bool permits(Provider provider) const;
    double now() const;
    CodeBuddyUsageClient& codeBuddy() const;

    std::shared_ptr<DefaultsStore> m_defaults;
    bool m_allowsPersonalProviders = true;
    Fetch m_fetch;
    std::chrono::milliseconds m_interval;
    Environment m_environment;
    std::function<void()> m_onChange;

    QSet<Provider> m_enabled;
    QHash<Provider, AdditionalUsageReading> m_readings;
    QHash<Provider, QString> m_messages;
    QSet<Provider> m_refreshing;
    QHash<Provider, QUuid> m_generations;
    QHash<Provider, AdditionalUsageAccess> m_accesses;
    QHash<Provider, double> m_retryDates;
    std::shared_ptr<SignIn> m_signIn;
};

} // namespace velmora
