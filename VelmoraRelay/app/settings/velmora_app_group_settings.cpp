/*
 * Picks the store for shared settings and fills its gaps from the standard defaults. The store is
 * chosen first, then each of two keys is copied only where the target lacks it, so running this
 * again leaves values already in the target alone.
 */
#include "VelmoraRelay/app/settings/velmora_app_group_settings.h"

#include "VelmoraRelay/platform/defaults_store.h"

namespace velmora {

namespace {

const QString kCircadianAllowanceKey = QStringLiteral("circadianAllowanceEnabled");
const QString kTrackedChatsTabKey = QStringLiteral("overviewTrackedChatsTab");

} // namespace

std::shared_ptr<DefaultsStore> openAppGroupSuite(std::shared_ptr<DefaultsStore> suite,
                                                 std::shared_ptr<DefaultsStore> standard)
{
    return suite ? suite : standard;
}

void migrateCircadianAllowanceSetting(const DefaultsStore& from, DefaultsStore& to)
{
    // Compares addresses, because after the fallback both arguments are the same store and there
    // is nothing to copy.
    if (&from == &to || to.contains(kCircadianAllowanceKey))
        return;
    if (const auto value = from.boolean(kCircadianAllowanceKey))
        (void)to.set(kCircadianAllowanceKey, *value);
}

std::shared_ptr<DefaultsStore> copyCircadianAllowanceSettingToAppGroup(std::shared_ptr<DefaultsStore> suite,
                                                                       std::shared_ptr<DefaultsStore> standard)
{
    // standard is passed as a copy, since the lines below still read from it. It must not be null
    // even when a suite is given.
    std::shared_ptr<DefaultsStore> store = openAppGroupSuite(std::move(suite), standard);
    migrateCircadianAllowanceSetting(*standard, *store);
    if (store != standard && !store->contains(kTrackedChatsTabKey)) {
        if (const auto text = standard->string(kTrackedChatsTabKey))
            (void)store->set(kTrackedChatsTabKey, *text);
    }
    return store;
}

} // namespace velmora
