#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace velmora {

// The pages of the main window. Their raw values are what "macWindowTab" stores and what menus and
// commands write. `board` and `duzav` can be stored and compared but are never the page on screen:
// restoredTab() turns them into `overview`.
enum class VelmoraMacWindowTab { overview, surfaces, tidewarden, board, duzav, settings };

// The sections of the settings page; their raw values are what "macSettingsSection" stores. The
// section stored as "relay" is titled "Devices".
enum class VelmoraMacSettingsSection { general, account, relay, agents, notch, worktrees, appearance };

QString rawValue(VelmoraMacWindowTab tab);
QString rawValue(VelmoraMacSettingsSection section);
// Exact, case-sensitive match of the whole text; anything else gives nothing.
std::optional<VelmoraMacWindowTab> fromRawValue(std::type_identity<VelmoraMacWindowTab>, QStringView text);
std::optional<VelmoraMacSettingsSection> fromRawValue(std::type_identity<VelmoraMacSettingsSection>,
                                                      QStringView text);
size_t qHash(VelmoraMacWindowTab tab, size_t seed = 0) noexcept;
size_t qHash(VelmoraMacSettingsSection section, size_t seed = 0) noexcept;

namespace velmora_mac_window_tab {

// In declaration order.
const QList<VelmoraMacWindowTab>& allCases();
std::optional<VelmoraMacWindowTab> fromRawValue(QStringView text);
// The title in the application language, looked up on every call ("Tidewarden" and "Duzav" are
// used as they stand).
QString title(VelmoraMacWindowTab tab);
// The symbol name of the tab (mapped to a bundled icon by the symbol table).
QString systemImage(VelmoraMacWindowTab tab);
// The page shown for a stored tab text: board, duzav and any text that is no tab give overview;
// the result is always overview, surfaces, tidewarden or settings.
VelmoraMacWindowTab restoredTab(QStringView rawValue);

} // namespace velmora_mac_window_tab

namespace velmora_mac_settings_section {

// In declaration order.
const QList<VelmoraMacSettingsSection>& allCases();
std::optional<VelmoraMacSettingsSection> fromRawValue(QStringView text);
// The title in the application language, looked up on every call ("Worktrees" is used as it
// stands); `relay` is titled "Devices".
QString title(VelmoraMacSettingsSection section);
QString systemImage(VelmoraMacSettingsSection section);
// English keywords the settings search finds the section by, in their fixed order.
QStringList searchKeywords(VelmoraMacSettingsSection section);
// Whether the section belongs in the settings list for a search text: blank text matches every
// section; otherwise the trimmed, lower-cased text must occur in the lower-cased title (in the
// current language) followed by the keywords, all joined with single spaces.
bool matches(VelmoraMacSettingsSection section, QStringView searchText);
// The section the settings page shows for a stored "macSettingsSection" text: the section named
// by it, `relay` (Devices) for any other text.
VelmoraMacSettingsSection currentSection(QStringView storedRawValue);

} // namespace velmora_mac_settings_section

} // namespace velmora
