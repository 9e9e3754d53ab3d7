// Feeds arbitrary bytes as the files of the desktop widget store (the current scope on the first
// line, the denied authorizations on the second, the scope's cache file after them) and reads them
// as the widget host does. Checks: no crash or undefined behaviour; a snapshot comes only from a
// valid current scope; and its state, published by the application for that scope into an empty
// store, reads back the same.

#include "VelmoraMacWidgets/velmora_mac_widget_store_reader.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"
#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"
#include "fuzz_support.h"

#include <QDir>

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pieces = fuzz::lines(fuzz::bytesOf(data, size), 3);
    const QString container = fuzz::scratchFolder() + QStringLiteral("/read");
    const QString folder = VelmoraDesktopWidgetStorage::storeFolder(container, std::nullopt);
    QDir(folder).removeRecursively();
    fuzz::writeFile(folder + QStringLiteral("/current-scope.json"), pieces[0]);
    fuzz::writeFile(folder + QStringLiteral("/denied-authorizations.json"), pieces[1]);
    // The cache file lies where the record, when it names a cache, points.
    const auto scope = json::decodeJson<VelmoraDesktopWidgetStorage::DisplayScope>(pieces[0]);
    if (scope && VelmoraDesktopWidgetStorage::isValidCacheID(scope->cacheID))
        fuzz::writeFile(folder + QStringLiteral("/cache/") + scope->cacheID + QStringLiteral(".json"), pieces[2]);

    const auto snapshot = velmora_mac_widget_store_reader::readDisplaySnapshot(container);
    if (!snapshot)
        return 0;
    fuzz::check(scope.has_value() && scope->validate().has_value(), "a snapshot without a valid current scope");

    const QString other = fuzz::scratchFolder() + QStringLiteral("/published");
    QDir(VelmoraDesktopWidgetStorage::storeFolder(other, std::nullopt)).removeRecursively();
    const auto store = VelmoraDesktopWidgetStorage::inContainer(other, std::nullopt);
    fuzz::check(store.has_value(), "no store in the scratch folder");
    const auto always = [] { return true; };
    const auto published = store->storage.transaction([&]() -> DesktopWidgetResult<void> {
        if (auto activated = store->activate(*scope, always); !activated)
            return activated;
        return store->publish(snapshot->state, *scope, always);
    });
    fuzz::check(published.has_value(), "a state that was read cannot be published");
    const auto again = velmora_mac_widget_store_reader::readDisplaySnapshot(other);
    fuzz::check(again.has_value() && again->state == snapshot->state, "the published state reads back as another");
    return 0;
}
