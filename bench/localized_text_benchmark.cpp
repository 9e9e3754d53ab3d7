// A localized text lookup of 60 keys of the shipped English table, against the same lookups that
// resolve the standard defaults store from the environment, read the stored choice and ask the
// system for its preferred languages at every call (as every lookup did before the choice was kept).
// Argument 0: a language stored in the defaults file; 1: none stored (the system's rules apply).
#include "bench_support.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace velmora::bench {
namespace localized_text_benchmark {

constexpr int kKeys = 60;

const QList<QString>& keys()
{
    static const QList<QString> list = [] {
        QFile file(QStringLiteral(":/velmora/localizable/en.json"));
        QList<QString> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QStringList all = QJsonDocument::fromJson(file.readAll()).object().keys();
        for (qsizetype i = 0; i < all.size() && out.size() < kKeys; i += std::max<qsizetype>(1, all.size() / kKeys))
            out << all[i];
        return out;
    }();
    return list;
}

// HOME and XDG_CONFIG_HOME in a scratch folder whose defaults file holds the choice (or none).
class ScratchHome {
public:
    explicit ScratchHome(bool stored)
        : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")), m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_folder.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_folder.path() + QStringLiteral("/.config")).toLocal8Bit());
        const auto store = DefaultsStore::standard();
        if (stored)
            (void)store->set(QString::fromLatin1(velmora_language::kDefaultsKey), QStringLiteral("ja"));
        else
            (void)store->remove(QString::fromLatin1(velmora_language::kDefaultsKey));
    }
    ~ScratchHome()
    {
        (void)DefaultsStore::standard()->flush();
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_config);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    ScratchFolder m_folder;
    QByteArray m_home;
    QByteArray m_config;
    bool m_hadConfig;
};

// The lookup as it was: the store resolved, the choice read and the system asked at every call.
VelmoraLanguage systemTableLanguageAsked()
{
    for (const QString& ui : QLocale::system().uiLanguages()) {
        const QLocale l(ui);
        switch (l.language()) {
        case QLocale::English: return VelmoraLanguage::english;
        case QLocale::Chinese:
            if (l.script() == QLocale::SimplifiedHanScript ||
                (l.script() == QLocale::AnyScript && l.territory() != QLocale::Taiwan &&
                 l.territory() != QLocale::HongKong && l.territory() != QLocale::Macao))
                return VelmoraLanguage::simplifiedChinese;
            break;
        case QLocale::Japanese: return VelmoraLanguage::japanese;
        case QLocale::Korean: return VelmoraLanguage::korean;
        case QLocale::Thai: return VelmoraLanguage::thai;
        case QLocale::Vietnamese: return VelmoraLanguage::vietnamese;
        default: break;
        }
    }
    return VelmoraLanguage::english;
}

QString lookupResolvingEachTime(QStringView key)
{
    const auto stored = DefaultsStore::standard()->string(QString::fromLatin1(velmora_language::kDefaultsKey));
    VelmoraLanguage language = VelmoraLanguage::system;
    if (stored)
        language = fromRawValue(std::type_identity<VelmoraLanguage>{}, *stored).value_or(VelmoraLanguage::system);
    return localizedText(key, language == VelmoraLanguage::system ? systemTableLanguageAsked() : language);
}

void BM_LocalizedText(benchmark::State& state)
{
    ScratchHome home(state.range(0) == 0);
    if (keys().isEmpty()) {
        state.SkipWithError("the English table is not in the program's resources");
        return;
    }
    for (auto _ : state) {
        for (const QString& key : keys()) {
            QString text = localizedText(key);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * keys().size());
}

void BM_LocalizedTextResolvedEachTime(benchmark::State& state)
{
    ScratchHome home(state.range(0) == 0);
    if (keys().isEmpty()) {
        state.SkipWithError("the English table is not in the program's resources");
        return;
    }
    for (auto _ : state) {
        for (const QString& key : keys()) {
            QString text = lookupResolvingEachTime(key);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * keys().size());
}

BENCHMARK(BM_LocalizedText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocalizedTextResolvedEachTime)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace localized_text_benchmark
} // namespace velmora::bench
