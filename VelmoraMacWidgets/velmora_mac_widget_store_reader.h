#pragma once

// The widget extension's one way into the desktop widget store: the published content state of the
// current display scope, or nothing. It writes nothing (only the store's folder and lock file may
// be created by the lock) and never waits for the lock.

#include "VelmoraRelay/widget_store/velmora_desktop_widget_storage.h"

#include <QString>

#include <optional>

namespace velmora::velmora_mac_widget_store_reader {

// The store of the app-group container; none when there is no container. Every problem (lock
// held by the application, no current scope, a denied scope, a missing, unreadable or mismatched
// file) gives none, silently.
std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> readDisplaySnapshot();
// The same read of the store under a given container folder.
std::optional<VelmoraDesktopWidgetStorage::DisplaySnapshot> readDisplaySnapshot(const QString& container);

// The folder the application writes the store into (what a host watches); empty without a container.
QString storeFolder();

} // namespace velmora::velmora_mac_widget_store_reader
