/*
 * Fetches the public rate cards source by source, keeps the latest card of each in memory and
 * stores the whole list in one file. refresh() claims m_inFlight and starts fetchNext(), which
 * hands one feed to the transport; its completion decodes the card, passes it to keep() and calls
 * fetchNext() again until no source is left. m_lock guards the cached cards, the attempt times and
 * m_inFlight, and is released before transport calls, file writes and callbacks.
 */
#include "VelmoraRelay/work_value/codex_work_value_public_pricing_reader.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/cancellation.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/logger.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <boost/json.hpp>

namespace velmora {

namespace {

using Card = CodexWorkValuePublicRateCard;

// A stored file never holds more than the feeds can bring.
constexpr qint64 kStoreLimit = 2 * CodexWorkValuePublicFeedDownload::kBodyLimit + 65'536;

QList<Card> loadStore(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The limit is 42,008,576 bytes (twice 20,971,520 plus 65,536); a file that cannot be read
    // leaves the cache empty.
    auto bytes = readFile(path, kStoreLimit);
    if (!bytes)
        return {};
    auto cards = json::decodeJson<QList<Card>>(*bytes);
    if (!cards) {
        log(logCategory("velmora.workvalue"), LogLevel::Warning,
            {{"event", "rate_cards_unreadable"}, {"error", cards.error().description()}});
        // The next card kept then overwrites the unreadable file with a list of that card alone.
        return {};
    }
    return *cards;
}

} // namespace

struct CodexWorkValuePublicPricingReader::Fetch {
    std::int64_t now = 0;
    QList<CodexWorkValuePublicSource> remaining;
    std::shared_ptr<Cancellation> cancellation;
    std::function<void()> done;
};

std::optional<QUrl> CodexWorkValuePublicPricingReader::configuredBaseAddress(const DefaultsStore& defaults)
{
    // Worked out once per process, so a configuration change after the first call does not alter
    // the key.
    static const QString key =
        VelmoraQAConfiguration::defaultsKey(VelmoraQAConfiguration::current(), QString::fromLatin1(kBaseAddressKey));
    const auto text = defaults.string(key);
    if (!text)
        return std::nullopt;
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    // feedURL() only extends the path, so a query or fragment would be carried into each feed's
    // address.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    return url;
}

QUrl CodexWorkValuePublicPricingReader::feedURL(const QUrl& baseAddress, CodexWorkValuePublicSource source)
{
    QUrl url = baseAddress;
    QString path = url.path();
    // A base path of /feeds or /feeds/ gives the same result, and an empty one puts the feed
    // directly under the root.
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + rawValue(source) + QStringLiteral(".json"));
    return url;
}

// m_cached is loaded from m_storePath, so m_storePath must be declared first in the class: members
// are initialised in declaration order, whatever this list says.
CodexWorkValuePublicPricingReader::CodexWorkValuePublicPricingReader(std::optional<QUrl> baseAddress, QString storePath,
                                                                     CodexWorkValuePublicFeedDownload::Transport transport)
    : m_baseAddress(std::move(baseAddress)), m_storePath(std::move(storePath)), m_transport(std::move(transport)),
      m_cached(loadStore(m_storePath)), m_self(std::make_shared<CodexWorkValuePublicPricingReader*>(this))
{
}

CodexWorkValuePublicPricingReader::~CodexWorkValuePublicPricingReader()
{
    // The self pointer is cleared before the cancel, so a completion set off by it finds no reader
    // and returns; `done` is then not called.
    std::shared_ptr<Cancellation> inFlight;
    {
        std::lock_guard lock(m_lock);
        inFlight = std::exchange(m_inFlight, {});
    }
    *m_self = nullptr;
    if (inFlight)
        inFlight->cancel();
}

bool CodexWorkValuePublicPricingReader::refresh(std::int64_t now, std::function<void()> done)
{
    // Returning false means nothing was started and `done` is dropped uncalled.
    if (!m_baseAddress || !m_transport)
        return false;
    auto fetch = std::make_shared<Fetch>();
    {
        std::lock_guard lock(m_lock);
        if (m_inFlight)
            return false;
        // Tested and claimed under one lock, so two threads cannot both start a fetch.
        m_inFlight = std::make_shared<Cancellation>();
        fetch->cancellation = m_inFlight;
    }
    fetch->now = now;
    fetch->remaining = codex_work_value_public_source::allCases();
    fetch->done = std::move(done);
    fetchNext(std::move(fetch));
    return true;
}

void CodexWorkValuePublicPricingReader::fetchNext(std::shared_ptr<Fetch> fetch)
{
    if (fetch->remaining.isEmpty() || fetch->cancellation->isCancelled()) {
        {
            // Freed before `done` runs, so that `done` can start a new refresh.
            std::lock_guard lock(m_lock);
            if (m_inFlight == fetch->cancellation)
                m_inFlight.reset();
        }
        if (fetch->done)
            fetch->done();
        return;
    }
    const CodexWorkValuePublicSource source = fetch->remaining.takeFirst();
    {
        std::lock_guard lock(m_lock);
        // Recorded before the transfer, so failed attempts count as well.
        m_lastAttempt.insert(source, fetch->now);
    }
    const std::weak_ptr<CodexWorkValuePublicPricingReader*> self = m_self;
    m_transport(feedURL(*m_baseAddress, source), fetch->cancellation,
                [self, fetch, source](CodexWorkValuePublicFeedDownload::Result result) {
                    const auto reader = self.lock();
                    if (!reader || !*reader)
                        return;
                    // Each failure is logged and the next source is tried; the source's earlier
                    // card stays cached.
                    if (!result) {
                        log(logCategory("velmora.workvalue"),
                            {{"event", "prices_not_fetched"}, {"source", rawValue(source)},
                             {"error", result.error().message}});
                    } else if (auto card = json::decodeJson<Card>(*result); !card) {
                        log(logCategory("velmora.workvalue"),
                            {{"event", "prices_unreadable"}, {"source", rawValue(source)},
                             {"error", card.error().description()}});
                    } else if (card->source != source) {
                        log(logCategory("velmora.workvalue"),
                            {{"event", "prices_of_another_source"}, {"source", rawValue(source)}});
                    } else {
                        (*reader)->keep(std::move(*card));
                    }
                    (*reader)->fetchNext(fetch);
                });
}

void CodexWorkValuePublicPricingReader::keep(Card card)
{
    QList<Card> all;
    {
        std::lock_guard lock(m_lock);
        // The new card goes to the end: with cards A, B held, a new A leaves B, A.
        m_cached.removeIf([&](const Card& c) { return c.source == card.source; });
        m_cached.push_back(std::move(card));
        all = m_cached;
    }
    if (m_storePath.isEmpty())
        return;
    auto bytes = json::encodeJson(all);
    if (!bytes)
        return;
    // A failed write is only logged; the card stays usable from memory.
    AtomicWriteOptions options;
    options.createParentDirectories = true;
    if (auto written = writeFileAtomically(m_storePath, *bytes, options); !written)
        log(logCategory("velmora.workvalue"), LogLevel::Warning,
            {{"event", "rate_cards_not_stored"}, {"error", written.error().message}});
}

QList<CodexWorkValuePublicRateCard> CodexWorkValuePublicPricingReader::cached() const
{
    std::lock_guard lock(m_lock);
    return m_cached;
}

std::optional<std::int64_t> CodexWorkValuePublicPricingReader::lastAttempt(CodexWorkValuePublicSource source) const
{
    // Attempts are not stored with the cards, so a new reader starts with none.
    std::lock_guard lock(m_lock);
    if (const auto it = m_lastAttempt.constFind(source); it != m_lastAttempt.cend())
        return *it;
    return std::nullopt;
}

bool CodexWorkValuePublicPricingReader::isFetching() const
{
    std::lock_guard lock(m_lock);
    return bool(m_inFlight);
}

} // namespace velmora
