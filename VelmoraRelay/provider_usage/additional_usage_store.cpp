#include "VelmoraRelay/provider_usage/additional_usage_store.h"

#include "VelmoraRelay/model/agent_home_folder_access.h"
#include "VelmoraRelay/model/agent_provider.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/provider_access_location.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/clock.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/folder_panel_slot.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/scheduler.h"
#include "VelmoraRelay/provider_usage/additional_usage_fetch.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"
#include "VelmoraRelay/provider_usage/codebuddy_usage_client.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using Provider = AdditionalUsageProvider;
using Source = AdditionalUsageSource;

const QLoggingCategory& category()
{
    return logCategory("velmora.additional-usage");
}

QString key(Provider provider, const char* suffix)
{
    return AdditionalUsageStore::defaultsKeyPrefix(provider) + QLatin1String(suffix);
}

void logWrite(const Expected<void>& written, const QString& name)
{
    if (!written)
        qCWarning(category()) << "could not write" << name;
}

QString chooseAccessText()
{
    return localizedText(u"Choose Allow Access to set up this provider.");
}

QString failureMessage(const AdditionalUsageFailure& failure)
{
    if (failure.origin == AdditionalUsageFailure::Origin::reading)
        return failure.error.message();
    return AdditionalUsageError::unavailable().message();
}

QStringList names(const QSet<Provider>& set)
{
    QStringList out;
    for (Provider provider : additional_usage_provider::allCases()) {
        if (set.contains(provider))
            out << rawValue(provider);
    }
    return out;
}

ProviderSetupError setupError(int code, QString description)
{
    return ProviderSetupError{ProviderSetupError::Kind::setup, code, std::move(description)};
}

} // namespace

struct AdditionalUsageStore::SignIn {
    SignIn() { ended.start(); }
    ~SignIn() { end(); }
    // Tells the waiting setups that the sign-in is over (once).
    void end()
    {
        if (!ended.future().isFinished())
            ended.finish();
    }
    std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
    QPromise<void> ended;
};

AdditionalUsageStore::AdditionalUsageStore(std::shared_ptr<DefaultsStore> defaults,
                                           std::optional<VelmoraQAConfiguration> qaConfiguration, Fetch fetch,
                                           std::chrono::milliseconds interval, Environment environment,
                                           QObject* parent)
    : QObject(parent),
      m_allowsPersonalProviders(!qaConfiguration || qaConfiguration->allowsProviderSetup),
      m_fetch(std::move(fetch)),
      m_interval(interval),
      m_environment(std::move(environment))
{
    m_defaults = defaults ? std::move(defaults)
                          : VelmoraQAConfiguration::providerDefaults(qaConfiguration, DefaultsStore::standard());
    for (Provider provider : additional_usage_provider::allCases()) {
        if (!permits(provider))
            continue;
        if (const auto text = m_defaults->string(key(provider, ".source"))) {
            const auto source = fromRawValue(std::type_identity<Source>{}, *text);
            if (source && additional_usage_provider::supports(provider, *source))
                m_accesses.insert(provider, AdditionalUsageAccess{*source, m_defaults->data(key(provider, ".bookmark"))});
        }
        // Bounded as a new one is; the stored value is replaced with the next rate limit or reading.
        if (const auto retry = m_defaults->doubleValue(key(provider, ".retry")); retry && *retry > 0)
            m_retryDates.insert(provider, additional_usage_transport::boundedRetryDate(*retry, now()));
        if (m_defaults->boolean(key(provider, ".enabled")).value_or(false))
            m_enabled.insert(provider);
    }
    for (Provider provider : additional_usage_provider::allCases()) {
        if (m_enabled.contains(provider))
            startPolling(provider);
    }
}

AdditionalUsageStore::~AdditionalUsageStore()
{
    // Loops hold the store weakly and end at their next step; the sign-in is told to stop.
    m_generations.clear();
    if (m_signIn)
        m_signIn->cancellation->cancel();
}

AdditionalUsageStore& AdditionalUsageStore::shared()
{
    static AdditionalUsageStore* store = new AdditionalUsageStore(
        nullptr, VelmoraQAConfiguration::current(),
        [](Provider provider, AdditionalUsageAccess access) {
            return additional_usage_fetch::fetch(provider, std::move(access));
        },
        kDefaultInterval);
    return *store;
}

QString AdditionalUsageStore::defaultsKeyPrefix(Provider provider)
{
    return QStringLiteral("additionalUsage.v1.") + rawValue(provider);
}

bool AdditionalUsageStore::permits(Provider provider) const
{
    return m_allowsPersonalProviders || provider == Provider::codebuddy;
}

double AdditionalUsageStore::now() const
{
    return (m_environment.clock ? *m_environment.clock : SystemClock::shared()).nowSecondsSinceEpoch();
}

CodeBuddyUsageClient& AdditionalUsageStore::codeBuddy() const
{
    return m_environment.codeBuddy ? *m_environment.codeBuddy : CodeBuddyUsageClient::shared();
}

std::optional<AdditionalUsageAccess> AdditionalUsageStore::access(Provider provider) const
{
    if (const auto it = m_accesses.constFind(provider); it != m_accesses.cend())
        return *it;
    return std::nullopt;
}

std::optional<double> AdditionalUsageStore::retryDate(Provider provider) const
{
    if (const auto it = m_retryDates.constFind(provider); it != m_retryDates.cend())
        return *it;
    return std::nullopt;
}

// ---- Published state ----

QStringList AdditionalUsageStore::enabledNames() const
{
    return names(m_enabled);
}

QStringList AdditionalUsageStore::refreshingNames() const
{
    return names(m_refreshing);
}

QStringList AdditionalUsageStore::readingNames() const
{
    QSet<Provider> set;
    for (auto it = m_readings.cbegin(); it != m_readings.cend(); ++it)
        set.insert(it.key());
    return names(set);
}

QVariantMap AdditionalUsageStore::messageMap() const
{
    QVariantMap out;
    for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it)
        out.insert(rawValue(it.key()), it.value());
    return out;
}

void AdditionalUsageStore::setMessage(Provider provider, const QString& message)
{
    const auto it = m_messages.constFind(provider);
    if (it != m_messages.cend() && *it == message)
        return;
    m_messages.insert(provider, message);
    emit messagesChanged();
}

void AdditionalUsageStore::removeMessage(Provider provider)
{
    if (m_messages.remove(provider))
        emit messagesChanged();
}

void AdditionalUsageStore::setRefreshing(Provider provider, bool refreshing)
{
    if (refreshing == m_refreshing.contains(provider))
        return;
    if (refreshing)
        m_refreshing.insert(provider);
    else
        m_refreshing.remove(provider);
    emit refreshingChanged();
}

void AdditionalUsageStore::removeReading(Provider provider)
{
    if (m_readings.remove(provider))
        emit readingsChanged();
}

void AdditionalUsageStore::changed()
{
    if (m_onChange)
        m_onChange();
}

// ---- Polling ----

void AdditionalUsageStore::startPolling(Provider provider)
{
    if (!m_enabled.contains(provider) || m_generations.contains(provider))
        return;
    const auto grant = m_accesses.constFind(provider);
    if (grant == m_accesses.cend()) {
        setMessage(provider, chooseAccessText());
        return;
    }
    const QUuid generation = QUuid::createUuid();
    m_generations.insert(provider, generation);
    // The loop runs on its own; it ends at its next step once its generation is replaced.
    pollLoop(provider, *grant, generation);
}

void AdditionalUsageStore::stopPolling(Provider provider)
{
    m_generations.remove(provider);
    setRefreshing(provider, false);
}

bool AdditionalUsageStore::isCurrent(Provider provider, const QUuid& generation) const
{
    const auto it = m_generations.constFind(provider);
    return m_enabled.contains(provider) && it != m_generations.cend() && *it == generation;
}

QCoro::Task<void> AdditionalUsageStore::pollLoop(Provider provider, AdditionalUsageAccess access, QUuid generation)
{
    QPointer<AdditionalUsageStore> self(this);
    Scheduler& scheduler = m_environment.scheduler ? *m_environment.scheduler : SystemScheduler::shared();
    const std::chrono::milliseconds interval = m_interval;
    while (self) {
        const std::optional<double> waitUntil = self->beginPoll(provider, generation);
        if (!waitUntil)
            co_return;
        const double ahead = *waitUntil - self->now();
        if (ahead > 0) {
            const double seconds = std::min(ahead, double(kLongestSleep.count()));
            co_await scheduler.sleep(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000))));
            continue;
        }
        FetchResult result = co_await self->m_fetch(provider, access);
        if (!self || !self->isCurrent(provider, generation))
            co_return;
        if (result)
            self->applyReading(*result, provider, generation);
        else
            self->applyFailure(result.error(), provider, generation);
        co_await scheduler.sleep(interval);
    }
}

std::optional<double> AdditionalUsageStore::beginPoll(Provider provider, const QUuid& generation)
{
    if (!isCurrent(provider, generation))
        return std::nullopt;
    if (const auto retry = retryDate(provider); retry && *retry > now()) {
        setMessage(provider, localizedText(u"Provider rate limited. Waiting before retrying."));
        return *retry;
    }
    setRefreshing(provider, true);
    setMessage(provider, localizedText(u"Refreshing usage…"));
    return 0.0;
}

void AdditionalUsageStore::applyReading(const AdditionalUsageReading& reading, Provider provider,
                                        const QUuid& generation)
{
    if (!isCurrent(provider, generation))
        return;
    m_readings.insert(provider, reading);
    emit readingsChanged();
    setRefreshing(provider, false);
    setMessage(provider, localizedText(u"Usage updated"));
    m_retryDates.remove(provider);
    logWrite(m_defaults->remove(key(provider, ".retry")), key(provider, ".retry"));
    changed();
}

void AdditionalUsageStore::applyFailure(const AdditionalUsageFailure& failure, Provider provider,
                                        const QUuid& generation)
{
    if (!isCurrent(provider, generation))
        return;
    setRefreshing(provider, false);
    removeReading(provider);
    setMessage(provider, failureMessage(failure));
    if (failure.isReadingError(AdditionalUsageError::Kind::rateLimited)) {
        const double asked = failure.error.retryAfterSeconds;
        const double wait = std::isfinite(asked) ? std::max(asked, kShortestRetrySeconds) : kShortestRetrySeconds;
        const double date = additional_usage_transport::boundedRetryDate(now() + wait, now());
        m_retryDates.insert(provider, date);
        logWrite(m_defaults->set(key(provider, ".retry"), date), key(provider, ".retry"));
    }
    changed();
}

// ---- Operations ----

void AdditionalUsageStore::setEnabled(bool enabled, AdditionalUsageProvider provider)
{
    if (!permits(provider))
        return;
    logWrite(m_defaults->set(key(provider, ".enabled"), enabled), key(provider, ".enabled"));
    if (!enabled) {
        if (provider == Provider::codebuddy && m_signIn) {
            m_signIn->cancellation->cancel();
            // The waiting setups hear the end now; the task's own end finds itself replaced.
            m_signIn->end();
            m_signIn.reset();
        }
        if (m_enabled.remove(provider))
            emit enabledChanged();
        stopPolling(provider);
        removeReading(provider);
        removeMessage(provider);
    } else {
        if (!m_enabled.contains(provider)) {
            m_enabled.insert(provider);
            emit enabledChanged();
        }
        startPolling(provider);
    }
    changed();
}

void AdditionalUsageStore::saveAccess(const AdditionalUsageAccess& access, Provider provider)
{
    if (!permits(provider) || !m_enabled.contains(provider) ||
        !additional_usage_provider::supports(provider, access.source))
        return;
    if (!access.bookmark && access.source != Source::antigravityLocal && access.source != Source::codeBuddyAccount)
        return;
    stopPolling(provider);
    removeReading(provider);
    m_accesses.insert(provider, access);
    logWrite(m_defaults->set(key(provider, ".source"), rawValue(access.source)), key(provider, ".source"));
    if (access.bookmark)
        logWrite(m_defaults->set(key(provider, ".bookmark"), *access.bookmark), key(provider, ".bookmark"));
    else
        logWrite(m_defaults->remove(key(provider, ".bookmark")), key(provider, ".bookmark"));
    startPolling(provider);
    changed();
}

void AdditionalUsageStore::removeAccess(Provider provider)
{
    setEnabled(false, provider);
    m_accesses.remove(provider);
    logWrite(m_defaults->remove(key(provider, ".source")), key(provider, ".source"));
    logWrite(m_defaults->remove(key(provider, ".bookmark")), key(provider, ".bookmark"));
    if (provider == Provider::codebuddy)
        codeBuddy().signOut();
}

void AdditionalUsageStore::refresh(Provider provider)
{
    if (!m_enabled.contains(provider) || m_refreshing.contains(provider))
        return;
    stopPolling(provider);
    startPolling(provider);
}

QString AdditionalUsageStore::statusText(Provider provider) const
{
    if (!permits(provider))
        return localizedText(u"Personal usage access is disabled in this isolated QA build.");
    if (!m_enabled.contains(provider))
        return localizedText(u"Disabled. Credential reads and polling stopped; readings cleared.");
    if (const auto it = m_messages.constFind(provider); it != m_messages.cend())
        return *it;
    if (m_accesses.contains(provider))
        return localizedText(u"Ready");
    return chooseAccessText();
}

std::optional<QString> AdditionalUsageStore::visibleMessage(Provider provider) const
{
    if (!m_enabled.contains(provider) || !m_accesses.contains(provider) || m_readings.contains(provider) ||
        m_refreshing.contains(provider))
        return std::nullopt;
    if (const auto it = m_messages.constFind(provider); it != m_messages.cend())
        return *it;
    return std::nullopt;
}

CodexUsageSnapshot AdditionalUsageStore::usageSnapshot(Provider provider) const
{
    const Clock& clock = m_environment.clock ? *m_environment.clock : SystemClock::shared();
    if (m_enabled.contains(provider)) {
        if (const auto it = m_readings.constFind(provider); it != m_readings.cend())
            return additional_usage_reading::usageSnapshot(*it, provider, clock);
    }
    const auto agent = fromRawValue(std::type_identity<AgentProvider>{}, rawValue(provider));
    return CodexUsageSnapshot::unavailable(*agent, statusText(provider), clock.nowEpochSeconds());
}

QHash<QString, CodexUsageSnapshot> AdditionalUsageStore::usageSnapshots() const
{
    QHash<QString, CodexUsageSnapshot> out;
    for (Provider provider : additional_usage_provider::allCases())
        out.insert(rawValue(provider), usageSnapshot(provider));
    return out;
}

// ---- Access setup ----

AdditionalUsageSource AdditionalUsageStore::defaultSource(Provider provider)
{
    switch (provider) {
    case Provider::cursor:
        return Source::cursorStorage;
    case Provider::antigravity:
        return Source::antigravityLocal;
    case Provider::glm:
        return Source::claudeSettings;
    case Provider::opencode:
        return Source::openCodeAuth;
    case Provider::codebuddy:
        break;
    }
    return Source::codeBuddyAccount;
}

QUrl AdditionalUsageStore::defaultLocation(AdditionalUsageSource source) const
{
    const QString home = m_environment.homeDirectory.isEmpty()
                             ? AgentHomeFolderAccess::Dependencies::standardHomeDirectory()
                             : m_environment.homeDirectory;
    const QDir dir(home);
    switch (source) {
    case Source::cursorStorage:
        return QUrl::fromLocalFile(dir.filePath(QStringLiteral("Library/Application Support/Cursor/User/globalStorage")));
    case Source::openCodeAuth:
        return QUrl::fromLocalFile(dir.filePath(QStringLiteral(".local/share/opencode/auth.json")));
    default:
        return QUrl::fromLocalFile(dir.filePath(QStringLiteral(".claude/settings.json")));
    }
}

void AdditionalUsageStore::signInCodeBuddy()
{
    if (!m_enabled.contains(Provider::codebuddy) || m_signIn)
        return;
    stopPolling(Provider::codebuddy);
    removeReading(Provider::codebuddy);
    setRefreshing(Provider::codebuddy, true);
    setMessage(Provider::codebuddy, localizedText(u"Complete CodeBuddy sign-in in your browser."));
    changed();
    m_signIn = std::make_shared<SignIn>();
    runSignIn(m_signIn);
}

QCoro::Task<void> AdditionalUsageStore::runSignIn(std::shared_ptr<SignIn> signIn)
{
    QPointer<AdditionalUsageStore> self(this);
    const Expected<void, AdditionalUsageFailure> result = co_await codeBuddy().signIn(signIn->cancellation);
    // Turning CodeBuddy off (or the store going away) replaced this sign-in: nothing more happens.
    if (!self || self->m_signIn != signIn || signIn->cancellation->isCancelled())
        co_return;
    self->m_signIn.reset();
    if (result) {
        if (self->m_enabled.contains(Provider::codebuddy))
            self->saveAccess(AdditionalUsageAccess{Source::codeBuddyAccount, std::nullopt}, Provider::codebuddy);
    } else {
        self->setRefreshing(Provider::codebuddy, false);
        self->setMessage(Provider::codebuddy, failureMessage(result.error()));
        self->changed();
    }
    signIn->end();
}

QCoro::Task<std::optional<QString>> AdditionalUsageStore::choosePanel(Provider provider, AdditionalUsageSource source,
                                                                      bool allowsCustomLocation)
{
    const bool folder = source == Source::cursorStorage;
    FolderPanelOptions panel;
    panel.title = localizedFormat(u"Connect %@", {additional_usage_provider::title(provider)});
    panel.message = localizedFormat(u"Select %@. Access is used only while this provider is enabled.",
                                    {additional_usage_source::title(source)});
    panel.prompt = localizedText(u"Allow Access");
    panel.canChooseDirectories = folder;
    panel.canChooseFiles = !folder;
    panel.allowsMultipleSelection = false;
    panel.showsHiddenFiles = true;
    const QString location = defaultLocation(source).toLocalFile();
    if (allowsCustomLocation) {
        panel.directory = m_environment.homeDirectory.isEmpty()
                              ? AgentHomeFolderAccess::Dependencies::standardHomeDirectory()
                              : m_environment.homeDirectory;
    } else if (folder) {
        panel.directory = location;
    } else {
        const QFileInfo file(location);
        panel.directory = file.absolutePath();
        panel.selectedName = file.fileName();
    }

    // The slot answers on the main thread; the coroutine waits for that answer.
    auto answer = std::make_shared<QPromise<std::optional<QString>>>();
    answer->start();
    const bool shown = FolderPanelSlot::shared().present(panel, [answer](std::optional<QString> chosen) {
        answer->addResult(std::move(chosen));
        answer->finish();
    });
    if (!shown)
        co_return std::nullopt;
    QFuture<std::optional<QString>> future = answer->future();
    co_return co_await future;
}

QCoro::Task<Expected<void, ProviderSetupError>> AdditionalUsageStore::setUp(Provider provider,
                                                                            std::optional<AdditionalUsageSource> source,
                                                                            bool allowsCustomLocation)
{
    if (!permits(provider))
        co_return unexpected(setupError(1, localizedText(u"Provider setup is unavailable in this build.")));
    QPointer<AdditionalUsageStore> self(this);
    setEnabled(true, provider);

    if (provider == Provider::codebuddy) {
        signInCodeBuddy();
        if (const std::shared_ptr<SignIn> running = m_signIn) {
            QFuture<void> ended = running->ended.future();
            co_await ended;
        }
        if (!self)
            co_return unexpected(ProviderSetupError{ProviderSetupError::Kind::cancelled, 0, {}});
        if (self->hasAccess(Provider::codebuddy))
            co_return {};
        co_return unexpected(setupError(2, self->statusText(Provider::codebuddy)));
    }

    const Source chosenSource = source.value_or(defaultSource(provider));
    if (chosenSource == Source::antigravityLocal) {
        saveAccess(AdditionalUsageAccess{Source::antigravityLocal, std::nullopt}, provider);
        co_return {};
    }

    const QUrl location = defaultLocation(chosenSource);
    const std::optional<QString> chosen = co_await choosePanel(provider, chosenSource, allowsCustomLocation);
    if (!chosen || !self)
        co_return unexpected(ProviderSetupError{ProviderSetupError::Kind::cancelled, 0, {}});
    const auto check =
        VelmoraProviderAccessLocation::requireDefaultLocation(QUrl::fromLocalFile(*chosen), location, allowsCustomLocation);
    if (!check)
        co_return unexpected(ProviderSetupError{ProviderSetupError::Kind::location, 0,
                                                VelmoraProviderAccessLocation::errorDescription(check.error())});
    const auto bookmark = createBookmark(*chosen);
    if (!bookmark)
        co_return unexpected(ProviderSetupError{ProviderSetupError::Kind::bookmark, 0, bookmark.error().message});
    self->saveAccess(AdditionalUsageAccess{chosenSource, *bookmark}, provider);
    if (!self->hasAccess(provider) || self->access(provider)->bookmark != *bookmark)
        co_return unexpected(setupError(3, localizedText(u"Could not retain access. Choose the tool source again.")));
    co_return {};
}

} // namespace velmora

#include "moc_additional_usage_store.cpp"
