/*
 * Turns the stored colour choice into colours to draw with, and back into text. A read takes the
 * text from the shared suite, decodes it, checks range and distinctness, and falls back to the
 * original palette at the first failure. The record keeps its colours as chosen; they are
 * lightened for legibility only when a display colour is asked for, and the distinctness check
 * compares those lightened forms. Two tables drive the schemes, one for their colours and one for
 * their stored names, and both must grow with the enum.
 */
#include "VelmoraRelay/widgets/velmora_widget_color_preferences.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/raw_value_table.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

#include <boost/json/object.hpp>

#include <cmath>

namespace velmora {

namespace {

using Scheme = VelmoraWidgetColorPreferences::Scheme;

// Base name of the stored entry; with another text here, choices saved earlier would no longer be
// found and the original palette would show.
constexpr char kStorageKey[] = "widgetColorPreferences.v1";

// The reset line has no column because preset() gives every palette the same one.
struct PaletteRow {
    Scheme scheme;
    std::uint32_t usage;
    std::uint32_t overPace;
    std::uint32_t pace;
};

// The named palettes; `custom` has none of its own.
constexpr PaletteRow kPalettes[] = {
    {Scheme::original, 0x32C8F4, 0xFF9F0A, 0xBF5AF2},
    {Scheme::orbitBudget, 0x148CFF, 0xFF3B47, 0xBF5AF2},
    {Scheme::ocean, 0x47D7C4, 0xFFB65C, 0xA59BFF},
    {Scheme::orchid, 0xD69CFF, 0xFFD166, 0x67D8EF},
    {Scheme::lagoon, 0x38D9C5, 0xFF836B, 0xA7AEFF},
    {Scheme::sunset, 0xFFAC70, 0xFF638A, 0x7EDAE7},
    {Scheme::forest, 0x84D68F, 0xFFC267, 0x91BFFF},
    {Scheme::glacier, 0x8BDCFF, 0xFFA580, 0xCCB0FF},
    {Scheme::roseQuartz, 0xF5A9CC, 0xFFD478, 0x83D9C1},
    {Scheme::citrus, 0xD4E86A, 0xFF9470, 0x83BFFF},
    {Scheme::lavender, 0xB9A1FF, 0xFFB76B, 0x72DDCA},
    {Scheme::coralReef, 0xFF8F98, 0xFFE08A, 0x68D9E8},
    {Scheme::starlight, 0xA8BEFF, 0xFFC175, 0xEB9CD5},
    {Scheme::mint, 0x7CE3B0, 0xFF9B87, 0xB6A5FF},
    {Scheme::candy, 0xE89DFF, 0xFFCB79, 0x7ED9EF},
    {Scheme::desert, 0xE5CA8C, 0xF58D82, 0x90C8ED},
    {Scheme::electric, 0x69D5FF, 0xFFA34E, 0xED88D8},
    {Scheme::meadow, 0xBBDE80, 0xFFA779, 0xA2B3FF},
    {Scheme::arctic, 0xB8E8F3, 0xFFB497, 0xB8A0FF},
    {Scheme::graphite, 0x8E8E8E, 0xE0E0E0, 0xB5B5B5},
    {Scheme::slate, 0x788A9D, 0xD2D7DD, 0xA5B4C4},
    {Scheme::carbon, 0x978B7B, 0xE2D8C8, 0xB7AD9E},
    {Scheme::midnight, 0x566F9C, 0xC4CBD7, 0x9DAAC3},
    {Scheme::stone, 0x8D8C80, 0xDDDACF, 0xB4B3A6},
};

// These names are written into the stored JSON. Renaming one makes records saved under the old
// name fail to decode, and they then load as the original palette.
constexpr RawValueRow<Scheme> kSchemeRows[] = {
    {Scheme::original, "original"},
    {Scheme::orbitBudget, "orbitBudget"},
    {Scheme::ocean, "ocean"},
    {Scheme::orchid, "orchid"},
    {Scheme::lagoon, "lagoon"},
    {Scheme::sunset, "sunset"},
    {Scheme::forest, "forest"},
    {Scheme::glacier, "glacier"},
    {Scheme::roseQuartz, "roseQuartz"},
    {Scheme::citrus, "citrus"},
    {Scheme::lavender, "lavender"},
    {Scheme::coralReef, "coralReef"},
    {Scheme::starlight, "starlight"},
    {Scheme::mint, "mint"},
    {Scheme::candy, "candy"},
    {Scheme::desert, "desert"},
    {Scheme::electric, "electric"},
    {Scheme::meadow, "meadow"},
    {Scheme::arctic, "arctic"},
    {Scheme::graphite, "graphite"},
    {Scheme::slate, "slate"},
    {Scheme::carbon, "carbon"},
    {Scheme::midnight, "midnight"},
    {Scheme::stone, "stone"},
    {Scheme::custom, "custom"},
};

// A new scheme needs a row in both tables, and `custom` accounts for the difference of one. Only
// the counts are checked: a scheme listed twice in place of another would still compile.
static_assert(std::size(kPalettes) == 24 && std::size(kSchemeRows) == 25);

// Colour channels as fractions in 0...1, the form in which mixing, luminance and distance are
// computed.
struct Channels {
    double red;
    double green;
    double blue;
};

// The masks drop bits 24-31. For 0x148CFF the bytes 20, 140 and 255 give about 0.078, 0.549 and 1.
Channels channelsOf(std::uint32_t value)
{
    return {double((value >> 16) & 0xFF) / 255.0, double((value >> 8) & 0xFF) / 255.0, double(value & 0xFF) / 255.0};
}

double luminance(const Channels& c) { return relativeLuminance(c.red, c.green, c.blue); }

std::uint32_t byteOf(double c)
{
    // Halves away from zero; the mixed channels stay within 0...1.
    return std::uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

// The number is read as 64 bits and checked before it is narrowed; otherwise 4294967296 would
// silently become 0, which is black. Values above FFFFFF still pass here and are turned down in
// decoded().
std::uint32_t colorValue(const json::KeyedDecoder& object, std::string_view key)
{
    const json::Decoder value = object.at(key);
    const std::uint64_t number = value.uint64();
    if (number > 0xFFFFFFFFull)
        value.failCorrupted(QStringLiteral("a colour value must fit 32 bits"));
    return std::uint32_t(number);
}

// Ranges from 0 for equal colours to 3 between black and white. No root is taken, so a limit to
// compare it with must be squared as well.
double distanceSquared(std::uint32_t a, std::uint32_t b)
{
    const Channels x = channelsOf(a);
    const Channels y = channelsOf(b);
    return (x.red - y.red) * (x.red - y.red) + (x.green - y.green) * (x.green - y.green)
           + (x.blue - y.blue) * (x.blue - y.blue);
}

// The same colour as the original palette's BF5AF2 (191, 90 and 242 over 255), but drawn without
// the legibility lift.
const QColor& originalPaceColor()
{
    static const QColor color = srgbColor(0.749, 0.353, 0.949);
    return color;
}

} // namespace

QString rawValue(VelmoraWidgetColorScheme scheme) { return rawValueIn(kSchemeRows, scheme); }

// The tag argument names the enum wanted, since overloads cannot differ by return type alone.
std::optional<VelmoraWidgetColorScheme> fromRawValue(std::type_identity<VelmoraWidgetColorScheme>, QStringView text)
{
    return valueForRawIn(kSchemeRows, text);
}

size_t qHash(VelmoraWidgetColorScheme scheme, size_t seed) noexcept { return ::qHash(rawValue(scheme), seed); }

namespace velmora_widget_color_scheme {

const QList<VelmoraWidgetColorScheme>& allCases()
{
    static const QList<VelmoraWidgetColorScheme> cases = allCasesIn(kSchemeRows);
    return cases;
}

std::optional<VelmoraWidgetColorScheme> fromRawValue(QStringView text)
{
    return velmora::fromRawValue(std::type_identity<VelmoraWidgetColorScheme>{}, text);
}

QString title(VelmoraWidgetColorScheme scheme)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // scheme without a title.
    switch (scheme) {
    case Scheme::original: return localizedText(u"Original");
    case Scheme::orbitBudget: return localizedText(u"Orbit Budget");
    case Scheme::ocean: return localizedText(u"Ocean");
    case Scheme::orchid: return localizedText(u"Orchid");
    case Scheme::lagoon: return localizedText(u"Lagoon");
    case Scheme::sunset: return localizedText(u"Sunset");
    case Scheme::forest: return localizedText(u"Forest");
    case Scheme::glacier: return localizedText(u"Glacier");
    case Scheme::roseQuartz: return localizedText(u"Rose Quartz");
    case Scheme::citrus: return localizedText(u"Citrus");
    case Scheme::lavender: return localizedText(u"Lavender");
    case Scheme::coralReef: return localizedText(u"Coral Reef");
    case Scheme::starlight: return localizedText(u"Starlight");
    case Scheme::mint: return localizedText(u"Mint");
    case Scheme::candy: return localizedText(u"Candy");
    case Scheme::desert: return localizedText(u"Desert");
    case Scheme::electric: return localizedText(u"Electric");
    case Scheme::meadow: return localizedText(u"Meadow");
    case Scheme::arctic: return localizedText(u"Arctic");
    case Scheme::graphite: return localizedText(u"Graphite");
    case Scheme::slate: return localizedText(u"Slate");
    case Scheme::carbon: return localizedText(u"Carbon");
    case Scheme::midnight: return localizedText(u"Midnight");
    case Scheme::stone: return localizedText(u"Stone");
    case Scheme::custom: return localizedText(u"Custom");
    }
    // Reached only by a value outside the enum, which gets an empty title.
    return {};
}

} // namespace velmora_widget_color_scheme

VelmoraWidgetColorPreferences VelmoraWidgetColorPreferences::defaults() { return preset(Scheme::original); }

VelmoraWidgetColorPreferences VelmoraWidgetColorPreferences::preset(Scheme scheme)
{
    for (const PaletteRow& row : kPalettes) {
        if (row.scheme == scheme)
            return {row.scheme, row.usage, row.overPace, row.pace, kDefaultResetLine};
    }
    // `custom` has no row and ends up here. The recursion stops at once because `original` has a
    // row; without that row it would not end.
    return preset(Scheme::original);
}

QString VelmoraWidgetColorPreferences::storageKey()
{
    // The QA configuration is consulted on the first call only, so a later change to it does not
    // move the key.
    static const QString key = storageKey(VelmoraQAConfiguration::current());
    return key;
}

QString VelmoraWidgetColorPreferences::storageKey(const std::optional<VelmoraQAConfiguration>& configuration)
{
    return VelmoraQAConfiguration::defaultsKey(configuration, QString::fromLatin1(kStorageKey));
}

std::shared_ptr<DefaultsStore> VelmoraWidgetColorPreferences::sharedSuite()
{
    if (std::shared_ptr<DefaultsStore> suite = DefaultsStore::appGroup())
        return suite;
    // qFatal ends the process, so a QA run does not go on to the standard defaults below.
    if (VelmoraQAConfiguration::isActive())
        qFatal("The application-group defaults suite cannot be opened under a QA configuration");
    return DefaultsStore::standard();
}

VelmoraWidgetColorPreferences VelmoraWidgetColorPreferences::load() { return load(*sharedSuite()); }

VelmoraWidgetColorPreferences VelmoraWidgetColorPreferences::load(const DefaultsStore& store)
{
    // The key does not depend on the store: any store passed in is read under the process's own
    // key.
    return decoded(store.string(storageKey()));
}

VelmoraWidgetColorPreferences VelmoraWidgetColorPreferences::decoded(const std::optional<QString>& text)
{
    if (!text)
        return defaults();
    const QByteArray utf8 = text->toUtf8();
    // A text with unpaired surrogates does not convert to UTF-8 faithfully.
    if (QString::fromUtf8(utf8) != *text)
        return defaults();
    const auto record = json::decodeJson<VelmoraWidgetColorPreferences>(utf8);
    if (!record)
        return defaults();
    // Decoding accepts 32 bits, so 16777216 (0x1000000) gets this far and is stopped here. Without
    // the check its top byte would be dropped when drawing and it would show as black.
    for (std::uint32_t value : {record->usage, record->overPace, record->pace, record->resetLine}) {
        if (value > kLargestColorValue)
            return defaults();
    }
    // This applies to every scheme, `original` included, although that one does not draw with the
    // stored colours.
    if (!record->hasDistinctPaceColors())
        return defaults();
    // The colours are not compared with the palette the scheme names: an "ocean" record with other
    // colours is kept and drawn with those.
    return *record;
}

QString VelmoraWidgetColorPreferences::storedValue() const
{
    const auto text = json::encodeJson(*this);
    // save() relies on the empty text to tell that encoding failed, and then stores nothing.
    return text ? QString::fromUtf8(*text) : QString();
}

bool VelmoraWidgetColorPreferences::hasDistinctPaceColors() const
{
    // The colours are compared as they are drawn: two dark colours that differ as stored can come
    // close together once both are mixed toward white.
    const std::uint32_t u = legibleColorValue(usage);
    const std::uint32_t o = legibleColorValue(overPace);
    const std::uint32_t p = legibleColorValue(pace);
    // The square of 0.2. For colours that differ in one channel only, a gap of 52 passes (0.0416)
    // and a gap of 50 fails (0.0384).
    constexpr double kMinimumDistanceSquared = 0.04;
    return distanceSquared(u, o) >= kMinimumDistanceSquared && distanceSquared(u, p) >= kMinimumDistanceSquared
           && distanceSquared(o, p) >= kMinimumDistanceSquared;
}

std::uint32_t VelmoraWidgetColorPreferences::legibleColorValue(std::uint32_t value)
{
    const Channels base = channelsOf(value);
    Channels mixed = base;
    // Step 0 is the colour itself, so one that is already bright enough comes back unchanged. Step
    // 100 is white, so the mix ends there at the latest.
    for (int step = 0; step <= 100; ++step) {
        const double t = step / 100.0;
        // Each channel covers the share t of its way to 1. At step 50, black is at 0.5 in each
        // channel, which is 127.5 and would be stored as 128.
        mixed = {base.red + t * (1 - base.red), base.green + t * (1 - base.green), base.blue + t * (1 - base.blue)};
        if (luminance(mixed) >= kMinimumLuminance)
            break;
    }
    return (byteOf(mixed.red) << 16) | (byteOf(mixed.green) << 8) | byteOf(mixed.blue);
}

QColor VelmoraWidgetColorPreferences::color(std::uint32_t value)
{
    const Channels c = channelsOf(value);
    return srgbColor(c.red, c.green, c.blue);
}

QColor VelmoraWidgetColorPreferences::usageDisplayColor() const
{
    // Under `original` the stored number plays no part in drawing; changing it has no visible
    // effect unless the scheme changes too.
    return scheme == Scheme::original ? VelmoraSystemColor::cyan() : color(legibleColorValue(usage));
}

QColor VelmoraWidgetColorPreferences::overPaceDisplayColor() const
{
    return scheme == Scheme::original ? VelmoraSystemColor::orange() : color(legibleColorValue(overPace));
}

QColor VelmoraWidgetColorPreferences::paceDisplayColor() const
{
    return scheme == Scheme::original ? originalPaceColor() : color(legibleColorValue(pace));
}

// Each of these three reads the store and decodes again. Code that needs colours belonging
// together should load one record and ask that, as the store may change between two calls.
QColor VelmoraWidgetColorPreferences::usageColor() { return load().usageDisplayColor(); }
QColor VelmoraWidgetColorPreferences::overPaceColor() { return load().overPaceDisplayColor(); }
QColor VelmoraWidgetColorPreferences::paceColor() { return load().paceDisplayColor(); }

VelmoraWidgetColorPreferences VelmoraWidgetColorPreferences::fromJson(const json::Decoder& decoder)
{
    // Checks only the form of the record; the FFFFFF limit and the distinctness rule are left to
    // decoded(), so a record decoded directly may break both.
    const json::KeyedDecoder object = decoder.object();
    VelmoraWidgetColorPreferences record;
    record.scheme = object.required<Scheme>("scheme");
    record.usage = colorValue(object, "usage");
    record.overPace = colorValue(object, "overPace");
    record.pace = colorValue(object, "pace");
    // Only an absent reset line gets the default; one that is present but is no valid colour
    // number fails the whole record.
    record.resetLine = object.contains("resetLine") ? colorValue(object, "resetLine") : kDefaultResetLine;
    return record;
}

boost::json::value VelmoraWidgetColorPreferences::toJson(const json::CodingUserInfo&) const
{
    boost::json::object object;
    object["scheme"] = rawValue(scheme).toStdString();
    // Colours are written as plain numbers, not as hex text: 0x32C8F4 becomes 3328244.
    object["usage"] = usage;
    object["overPace"] = overPace;
    object["pace"] = pace;
    object["resetLine"] = resetLine;
    return object;
}

} // namespace velmora
