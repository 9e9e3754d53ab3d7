/*
 * Opens the widget store, either in the app-group container or under a given folder, passes it
 * through one shared read that turns a missing store or a failed read into nothing, and names the
 * folder the store lies in.
 */
#include "VelmoraMacWidgets/velmora_mac_widget_store_reader.h"

#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include "VelmoraRelay/platform/app_paths.h"

namespace velmora::velmora_mac_widget_store_reader {

namespace {

std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> read(const std::optional<VelmoraDesktopWidgetStorage>& store)
{
    if (!store)
        return std::nullopt;
    // The error of a failed read is dropped here, so callers can't tell it from a missing store.
    auto snapshot = store->readDisplaySnapshot();
    if (!snapshot)
        return std::nullopt;
    return *snapshot;
}

} // namespace

std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> readDisplaySnapshot()
{
    // The extension never loads a QA configuration: the store lies at its ordinary place.
    return read(VelmoraDesktopWidgetStorage::appGroup(std::nullopt));
}

std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> readDisplaySnapshot(const QString& container)
{
    return read(VelmoraDesktopWidgetStorage::inContainer(container, std::nullopt));
}

QString storeFolder()
{
    const QString container = AppPaths::appGroupContainerDirectory();
    // Tested first, so that no store folder is derived from an empty container path.
    return container.isEmpty() ? QString() : VelmoraDesktopWidgetStorage::storeFolder(container, std::nullopt);
}

} // namespace velmora::velmora_mac_widget_store_reader
