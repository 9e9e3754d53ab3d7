#include "VelmoraRelay/model/velmora_language.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QByteArray>

#include <memory>
#include <mutex>

namespace velmora {

namespace {

struct LanguageRow {
    VelmoraLanguage language;
    const char16_t* code;
    const char16_t* nativeName;
};

constexpr LanguageRow kLanguageRows[] = {
    {VelmoraLanguage::system, u"system", nullptr},
    {VelmoraLanguage::english, u"en", u"English"},
    {VelmoraLanguage::simplifiedChinese, u"zh-Hans", u"简体中文"},
    {VelmoraLanguage::japanese, u"ja", u"日本語"},
    {VelmoraLanguage::korean, u"ko", u"한국어"},
    {VelmoraLanguage::thai, u"th", u"ไทย"},
    {VelmoraLanguage::vietnamese, u"vi", u"Tiếng Việt"},
};

const LanguageRow& row(VelmoraLanguage language)
{
    for (const auto& r : kLanguageRows) {
        if (r.language == language)
            return r;
    }
    return kLanguageRows[0];
}

} // namespace

QString rawValue(VelmoraLanguage language) { return QString::fromUtf16(row(language).code); }

std::optional<VelmoraLanguage> fromRawValue(std::type_identity<VelmoraLanguage>, QStringView text)
{
    for (const auto& r : kLanguageRows) {
        if (text == QStringView(r.code))
            return r.language;
    }
    return std::nullopt;
}

namespace velmora_language {

const QList<VelmoraLanguage>& allCases()
{
    static const QList<VelmoraLanguage> cases = [] {
        QList<VelmoraLanguage> out;
        for (const auto& r : kLanguageRows)
            out << r.language;
        return out;
    }();
    return cases;
}

QString displayName(VelmoraLanguage language)
{
    if (language == VelmoraLanguage::system)
        return localizedText(u"System");
    return QString::fromUtf16(row(language).nativeName);
}

QLocale locale(VelmoraLanguage language)
{
    if (language == VelmoraLanguage::system)
        return QLocale::system();
    return QLocale(rawValue(language));
}

namespace {

VelmoraLanguage readChoice(const DefaultsStore& store)
{
    const auto stored = store.string(QString::fromLatin1(kDefaultsKey));
    if (!stored)
        return VelmoraLanguage::system;
    return fromRawValue(std::type_identity<VelmoraLanguage>{}, *stored).value_or(VelmoraLanguage::system);
}

// The last choice read, with what it was read from: the standard store (weakly held, so that a
// store that its owner lets go is not kept alive here), that store's revision, the override
// revision and the variables the standard file's place is resolved from. Every text lookup asks
// for the choice, and resolving the store is far dearer than comparing these.
struct ChoiceCache {
    std::mutex mutex;
    bool filled = false;
    std::weak_ptr<DefaultsStore> store;
    quint64 storeRevision = 0;
    quint64 overrideRevision = 0;
    QByteArray home;
    QByteArray configHome;
    VelmoraLanguage language = VelmoraLanguage::system;
};

ChoiceCache& choiceCache()
{
    static ChoiceCache* cache = new ChoiceCache; // never destroyed: used until the process ends
    return *cache;
}

} // namespace

VelmoraLanguage current()
{
    ChoiceCache& cache = choiceCache();
    // Read before the store is resolved: a change racing with this call makes the next call read
    // again rather than keep an older choice.
    const quint64 overrideRevision = DefaultsStore::standardOverrideRevision();
    QByteArray home = qgetenv("HOME");
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    {
        std::lock_guard lock(cache.mutex);
        if (cache.filled && cache.overrideRevision == overrideRevision && cache.home == home && cache.configHome == configHome) {
            if (const auto store = cache.store.lock(); store && store->revision() == cache.storeRevision)
                return cache.language;
        }
    }
    const auto store = DefaultsStore::standard();
    const quint64 storeRevision = store->revision();
    const VelmoraLanguage language = readChoice(*store);
    std::lock_guard lock(cache.mutex);
    cache.filled = true;
    cache.store = store;
    cache.storeRevision = storeRevision;
    cache.overrideRevision = overrideRevision;
    cache.home = std::move(home);
    cache.configHome = std::move(configHome);
    cache.language = language;
    return language;
}

} // namespace velmora_language

} // namespace velmora
