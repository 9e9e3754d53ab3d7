#include "VelmoraRelay/model/velmora_language.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"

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

VelmoraLanguage current()
{
    const auto stored = DefaultsStore::standard()->string(QString::fromLatin1(kDefaultsKey));
    if (!stored)
        return VelmoraLanguage::system;
    return fromRawValue(std::type_identity<VelmoraLanguage>{}, *stored).value_or(VelmoraLanguage::system);
}

} // namespace velmora_language

} // namespace velmora
