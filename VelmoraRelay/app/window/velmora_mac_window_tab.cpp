/*
 * Turns the tabs and settings sections of the main window into stored text, titles, symbol names
 * and search keywords, and turns stored text back into a page to show. Constant tables hold the
 * data: the raw-value tables serve both directions of the text conversion, while the row tables
 * supply what is displayed. Titles pass through a localization step only where their row asks for
 * it. Unknown stored text ends in a fixed default instead of an error, overview for tabs and relay
 * for sections.
 */
#include "VelmoraRelay/app/window/velmora_mac_window_tab.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <iterator>

namespace velmora {

namespace {

struct TabRow {
    VelmoraMacWindowTab value;
    const char* text;
    const char* title;
    // When false, the title is shown exactly as written in the row. When true, it also needs a
    // branch in lookedUpTitle(), or it stays in English.
    bool titleLookedUp;
    const char* systemImage;
};

constexpr TabRow kTabs[] = {
    {VelmoraMacWindowTab::overview, "overview", "Overview", true, "cloud.sun.fill"},
    {VelmoraMacWindowTab::surfaces, "surfaces", "Surfaces", true, "square.grid.2x2.fill"},
    {VelmoraMacWindowTab::tidewarden, "tidewarden", "Tidewarden", false, "arrow.triangle.branch"},
    {VelmoraMacWindowTab::board, "board", "Kanban", true, "rectangle.3.group.fill"},
    {VelmoraMacWindowTab::duzav, "duzav", "Duzav", false, "arrow.triangle.branch"},
    {VelmoraMacWindowTab::settings, "settings", "Settings", true, "gearshape.fill"},
};

// The order here is the order allCases() hands out, and the texts are what saved settings are
// matched against, so changing one makes values saved earlier unreadable.
constexpr RawValueRow<VelmoraMacWindowTab> kTabRaw[] = {
    {VelmoraMacWindowTab::overview, "overview"}, {VelmoraMacWindowTab::surfaces, "surfaces"},
    {VelmoraMacWindowTab::tidewarden, "tidewarden"}, {VelmoraMacWindowTab::board, "board"},
    {VelmoraMacWindowTab::duzav, "duzav"}, {VelmoraMacWindowTab::settings, "settings"},
};

struct SectionRow {
    VelmoraMacSettingsSection value;
    const char* title;
    bool titleLookedUp;
    const char* systemImage;
    // A plain function pointer, which the captureless lambdas below convert to. The table itself
    // holds no string lists; a fresh one is built on every call.
    QStringList (*keywords)();
};

constexpr RawValueRow<VelmoraMacSettingsSection> kSectionRaw[] = {
    {VelmoraMacSettingsSection::general, "general"},   {VelmoraMacSettingsSection::account, "account"},
    {VelmoraMacSettingsSection::relay, "relay"},       {VelmoraMacSettingsSection::agents, "agents"},
    {VelmoraMacSettingsSection::notch, "notch"},       {VelmoraMacSettingsSection::worktrees, "worktrees"},
    {VelmoraMacSettingsSection::appearance, "appearance"},
};

const SectionRow kSections[] = {
    {VelmoraMacSettingsSection::general, "General", true, "gearshape",
     [] { return QStringList{u"language"_qs, u"system"_qs, u"English"_qs, u"locale"_qs}; }},
    {VelmoraMacSettingsSection::account, "Account", true, "person.crop.circle",
     [] { return QStringList{u"sign in"_qs}; }},
    {VelmoraMacSettingsSection::relay, "Devices", true, "laptopcomputer.and.iphone",
     [] {
         return QStringList{u"Mac"_qs, u"iPhone"_qs, u"Watch"_qs, u"devices"_qs, u"signed in"_qs, u"connect"_qs};
     }},
    {VelmoraMacSettingsSection::agents, "Agents", true, "terminal.fill",
     [] {
         return QStringList{u"Codex"_qs,         u"Claude"_qs, u"Grok"_qs,          u"integrations"_qs, u"hooks"_qs,
                            u"Kimi"_qs,          u"Qwen"_qs,   u"MiniMax"_qs,       u"TRAE"_qs,         u"CodeBuddy"_qs,
                            u"Qoder"_qs,         u"authorization"_qs, u"access"_qs};
     }},
    {VelmoraMacSettingsSection::notch, "Notch", true, "macbook",
     [] {
         return QStringList{u"MacBook"_qs,    u"notch shelf"_qs, u"show"_qs,
                            u"visibility"_qs, u"usage budget"_qs, u"beacons"_qs};
     }},
    {VelmoraMacSettingsSection::worktrees, "Worktrees", false, "arrow.triangle.branch",
     [] {
         return QStringList{u"Tidewarden"_qs, u"Viduza"_qs,  u"repository"_qs, u"repositories"_qs,
                            u"scan"_qs,       u"cleanup"_qs, u"name"_qs,       u"label"_qs};
     }},
    {VelmoraMacSettingsSection::appearance, "Appearance", true, "paintpalette",
     [] {
         return QStringList{u"atmosphere"_qs, u"Aurora"_qs,       u"theme"_qs,     u"wallpaper"_qs,
                            u"motion"_qs,     u"widgets"_qs,      u"colors"_qs,    u"tracked chats"_qs,
                            u"recent"_qs,     u"pinned"_qs,       u"allowance"_qs, u"daylight"_qs,
                            u"work value"_qs, u"estimation"_qs,   u"prediction"_qs};
     }},
};

static_assert(std::size(kTabs) == 6 && std::size(kTabRaw) == 6);
// These checks compare row counts only, so a repeated row in place of a missing one would still
// compile. kSections is not counted here and has to be kept in step by hand.
static_assert(std::size(kSectionRaw) == 7);

const TabRow& tabRow(VelmoraMacWindowTab tab)
{
    for (const auto& row : kTabs) {
        if (row.value == tab)
            return row;
    }
    // Reached only for a value without a row, such as an integer cast to the enum. The reference
    // stays valid because the table is static.
    return kTabs[0];
}

const SectionRow& sectionRow(VelmoraMacSettingsSection section)
{
    for (const auto& row : kSections) {
        if (row.value == section)
            return row;
    }
    // A section without a row would borrow the title, symbol and keywords of General.
    return kSections[0];
}

// The looked-up titles, spelled out so that the localization check finds their keys.
QString lookedUpTitle(const char* title)
{
    // The tables hold Latin-1 text; a character outside it would be read byte by byte and come out
    // garbled.
    const QString key = QString::fromLatin1(title);
    if (key == u"Overview")
        return localizedText(u"Overview");
    if (key == u"Surfaces")
        return localizedText(u"Surfaces");
    if (key == u"Kanban")
        return localizedText(u"Kanban");
    if (key == u"Settings")
        return localizedText(u"Settings");
    if (key == u"General")
        return localizedText(u"General");
    if (key == u"Account")
        return localizedText(u"Account");
    if (key == u"Devices")
        return localizedText(u"Devices");
    if (key == u"Agents")
        return localizedText(u"Agents");
    if (key == u"Notch")
        return localizedText(u"Notch");
    if (key == u"Appearance")
        return localizedText(u"Appearance");
    // A title with no branch above comes back untranslated, so a new looked-up title needs its own
    // branch with the literal repeated in it.
    return key;
}

} // namespace

QString rawValue(VelmoraMacWindowTab tab) { return rawValueIn(kTabRaw, tab); }
QString rawValue(VelmoraMacSettingsSection section) { return rawValueIn(kSectionRaw, section); }

// The first parameter carries no data. It selects the overload by enum type, which the return type
// alone could not do.
std::optional<VelmoraMacWindowTab> fromRawValue(std::type_identity<VelmoraMacWindowTab>, QStringView text)
{
    return valueForRawIn(kTabRaw, text);
}

std::optional<VelmoraMacSettingsSection> fromRawValue(std::type_identity<VelmoraMacSettingsSection>,
                                                      QStringView text)
{
    return valueForRawIn(kSectionRaw, text);
}

// The leading :: is needed: inside this namespace the enum overloads hide Qt's global ones, and an
// int does not convert to a scoped enum.
size_t qHash(VelmoraMacWindowTab tab, size_t seed) noexcept { return ::qHash(int(tab), seed); }
size_t qHash(VelmoraMacSettingsSection section, size_t seed) noexcept { return ::qHash(int(section), seed); }

namespace velmora_mac_window_tab {

const QList<VelmoraMacWindowTab>& allCases()
{
    // Built on the first call and kept, so callers may hold the reference while the program runs.
    static const QList<VelmoraMacWindowTab> cases = allCasesIn(kTabRaw);
    return cases;
}

std::optional<VelmoraMacWindowTab> fromRawValue(QStringView text) { return valueForRawIn(kTabRaw, text); }

QString title(VelmoraMacWindowTab tab)
{
    const TabRow& row = tabRow(tab);
    return row.titleLookedUp ? lookedUpTitle(row.title) : QString::fromLatin1(row.title);
}

QString systemImage(VelmoraMacWindowTab tab) { return QString::fromLatin1(tabRow(tab).systemImage); }

VelmoraMacWindowTab restoredTab(QStringView rawValue)
{
    // Text that is no tab becomes overview before the switch. "board" does parse, but then falls
    // to the break and ends as overview too, while "settings" passes through unchanged. There is
    // no default label, so a compiler can warn about a new tab left out; without a case of its own
    // it would also open overview.
    switch (fromRawValue(rawValue).value_or(VelmoraMacWindowTab::overview)) {
    case VelmoraMacWindowTab::surfaces:
        return VelmoraMacWindowTab::surfaces;
    case VelmoraMacWindowTab::tidewarden:
        return VelmoraMacWindowTab::tidewarden;
    case VelmoraMacWindowTab::settings:
        return VelmoraMacWindowTab::settings;
    case VelmoraMacWindowTab::overview:
    case VelmoraMacWindowTab::board:
    case VelmoraMacWindowTab::duzav:
        break;
    }
    return VelmoraMacWindowTab::overview;
}

} // namespace velmora_mac_window_tab

namespace velmora_mac_settings_section {

const QList<VelmoraMacSettingsSection>& allCases()
{
    static const QList<VelmoraMacSettingsSection> cases = allCasesIn(kSectionRaw);
    return cases;
}

std::optional<VelmoraMacSettingsSection> fromRawValue(QStringView text) { return valueForRawIn(kSectionRaw, text); }

QString title(VelmoraMacSettingsSection section)
{
    const SectionRow& row = sectionRow(section);
    return row.titleLookedUp ? lookedUpTitle(row.title) : QString::fromLatin1(row.title);
}

QString systemImage(VelmoraMacSettingsSection section) { return QString::fromLatin1(sectionRow(section).systemImage); }

QStringList searchKeywords(VelmoraMacSettingsSection section) { return sectionRow(section).keywords(); }

bool matches(VelmoraMacSettingsSection section, QStringView searchText)
{
    const QString needle = searchText.trimmed().toString().toLower();
    if (needle.isEmpty())
        return true;
    // Joining lets a search run across neighbouring keywords but keeps their order: for relay, "
    // Mac iPhone " becomes "mac iphone" and matches, while "iphone mac" does not. The title comes
    // first, so it can be found in the current language while the keywords stay English.
    QStringList parts{title(section)};
    parts += searchKeywords(section);
    return parts.join(u' ').toLower().contains(needle);
}

VelmoraMacSettingsSection currentSection(QStringView storedRawValue)
{
    // The match is on the raw value, not the title: "agents" gives agents, but "Agents" or an
    // empty text gives relay. This default differs from the General row that sectionRow() falls
    // back to.
    return fromRawValue(storedRawValue).value_or(VelmoraMacSettingsSection::relay);
}

} // namespace velmora_mac_settings_section

} // namespace velmora
