#pragma once

// Holds the public rate cards, remembers when each source was last tried, may keep the cards in a
// file between runs and runs at most one fetch at a time.
//
// The feeds sit under a base address that the user sets ("workValue.publicPricing.baseURL" in the
// standard defaults); the program has no built-in address, and without one nothing is downloaded.
// Each source's feed is "<base>/<source>.json" (for example ".../liteLLM.json") and holds one rate
// card in its JSON form; a card naming another source is refused. Only https addresses are used.

#include "VelmoraRelay/work_value/codex_work_value_public_feed_download.h"
#include "VelmoraRelay/work_value/codex_work_value_public_rate_card.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora {

class Cancellation;
class DefaultsStore;

class CodexWorkValuePublicPricingReader {
public:
    static constexpr char kBaseAddressKey[] = "workValue.publicPricing.baseURL";

    // The base address stored in `defaults` under the key above (with the QA prefix while a QA
    // configuration is loaded): an absolute https URL, or nothing.
    static std::optional<QUrl> configuredBaseAddress(const DefaultsStore& defaults);
    // A source's feed under a base address.
    static QUrl feedURL(const QUrl& baseAddress, CodexWorkValuePublicSource source);

    // `storePath` empty: no file store. A stored file that cannot be read leaves the reader empty.
    CodexWorkValuePublicPricingReader(std::optional<QUrl> baseAddress, QString storePath,
                                      CodexWorkValuePublicFeedDownload::Transport transport);
    // Cancels the fetch under way, if any.
    ~CodexWorkValuePublicPricingReader();
    CodexWorkValuePublicPricingReader(const CodexWorkValuePublicPricingReader&) = delete;
    CodexWorkValuePublicPricingReader& operator=(const CodexWorkValuePublicPricingReader&) = delete;

    // Fetches every source's feed in turn, once, at `now` (epoch seconds), and calls `done` when
    // all have ended. False, and nothing starts, without a base address or while a fetch runs.
    // A source whose fetch fails keeps the card held before.
    bool refresh(std::int64_t now, std::function<void()> done = {});

    QList<CodexWorkValuePublicRateCard> cached() const;
    std::optional<std::int64_t> lastAttempt(CodexWorkValuePublicSource source) const;
    bool isFetching() const;

private:
    struct Fetch;
    void fetchNext(std::shared_ptr<Fetch> fetch);
    void keep(CodexWorkValuePublicRateCard card);

    mutable std::mutex m_lock;
    const std::optional<QUrl> m_baseAddress;
    const QString m_storePath;
    const CodexWorkValuePublicFeedDownload::Transport m_transport;
    QList<CodexWorkValuePublicRateCard> m_cached;
    QMap<CodexWorkValuePublicSource, std::int64_t> m_lastAttempt;
    std::shared_ptr<Cancellation> m_inFlight;
    // Lets completions that arrive after teardown find the reader gone.
    std::shared_ptr<CodexWorkValuePublicPricingReader*> m_self;
};

} // namespace velmora
