/*
 * Offers the application's languages as picker options and keeps the chosen code in the defaults
 * store. Nothing is cached: each getter reads the store or builds the list anew, and changed tells
 * QML to read again after a choice here or a store change under the language key.
 */
#include "VelmoraRelay/app/settings/velmora_general_settings_model.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/model/velmora_language.h"
#include "VelmoraRelay/platform/defaults_store.h"

namespace velmora {

VelmoraGeneralSettingsModel::VelmoraGeneralSettingsModel(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults))
{
    // The store must not be null, as it is used at once and in the getters. Changes under other
    // keys are ignored.
    connect(m_defaults.get(), &DefaultsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kLanguageKey))
            emit changed();
    });
}

QString VelmoraGeneralSettingsModel::label() const
{
    return localizedText(u"Language");
}

QVariantList VelmoraGeneralSettingsModel::options() const
{
    QVariantList list;
    for (const VelmoraLanguage language : velmora_language::allCases()) {
        list << QVariantMap{{QStringLiteral("code"), rawValue(language)},
                            {QStringLiteral("title"), velmora_language::displayName(language)}};
    }
    return list;
}

QString VelmoraGeneralSettingsModel::storedCode() const
{
    return m_defaults->string(QString::fromLatin1(kLanguageKey)).value_or(QStringLiteral("system"));
}

int VelmoraGeneralSettingsModel::selectedIndex() const
{
    // The index comes from the same allCases() list that options() walks, so the two agree on
    // positions.
    const auto language = fromRawValue(std::type_identity<VelmoraLanguage>(), storedCode());
    return language ? int(velmora_language::allCases().indexOf(*language)) : -1;
}

QString VelmoraGeneralSettingsModel::selectedTitle() const
{
    // QList::value gives an empty QVariant for an index out of range, so -1 ends as an empty
    // string and needs no check of its own.
    return options().value(selectedIndex()).toMap().value(QStringLiteral("title")).toString();
}

QString VelmoraGeneralSettingsModel::codeAt(int index) const
{
    return options().value(index).toMap().value(QStringLiteral("code")).toString();
}

void VelmoraGeneralSettingsModel::choose(const QString& code)
{
    // An unknown code is refused before it is stored, and changed is not emitted.
    if (!fromRawValue(std::type_identity<VelmoraLanguage>(), code))
        return;
    m_defaults->set(QString::fromLatin1(kLanguageKey), code);
    emit changed();
}

} // namespace velmora

#include "moc_velmora_general_settings_model.cpp"
