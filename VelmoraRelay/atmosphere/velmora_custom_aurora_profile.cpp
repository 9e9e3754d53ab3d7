/*
 * Turns custom aurora profiles into stored JSON text and back, and holds the fixed tables of
 * palettes and starting looks they are built from. Stored text is parsed, its version number picks
 * one of two decoders, a version 1 profile is lifted to version 2, and the result goes through
 * sanitizing, which storageText also applies before writing. The starting profiles are built from
 * the tables on first use and then shared read-only; the payday one supplies the replacement for
 * bad fields and unreadable text. The preset migration uses the same pieces to move an older style
 * setting to a custom profile, after setting the replaced profile aside.
 */
#include "VelmoraRelay/atmosphere/velmora_custom_aurora_profile.h"

#include "VelmoraRelay/atmosphere/velmora_atmosphere_style.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <cmath>

namespace velmora {
namespace {

using Preset = VelmoraCustomAuroraPalettePreset;
using Point = VelmoraCustomAuroraStartingPoint;

// One palette preset. The eight colours stand in the order presetPalette copies them: lower glow,
// warm ribbon, curtain, violet ribbon, upper glow, over pace, under pace, cool pace. A row with
// legacy set makes presetPalette turn on usesLegacyPalette.
struct PresetRow {
    Preset preset;
    const char* raw;
    const char* title;
    const char* subtitle;
    // Set for tide and ember only. The flag travels with the palette into the profile and its
    // stored text.
    bool legacy;
    const char* colors[8];
};

// Row order must follow the enum, because presetRow indexes by enum value. It is also the order
// allPalettePresets hands out. Colours are kept in lower case with "#", the form
// normalizedHexColor produces, so sanitizing leaves them as they are.
const PresetRow kPresets[] = {
    {Preset::payday, "payday", "Payday", "Cyan, cobalt, and lavender from Payday", false,
     {"#54f0e4", "#35a7ff", "#3c6cff", "#7657ff", "#b4a4ff", "#ff6685", "#42dfc1", "#5d8cff"}},
    {Preset::tide, "tide", "Oil Slick", "Teal, blue, and violet from Oil Slick", true,
     {"#35e4d0", "#75f2b8", "#438cff", "#7657ff", "#9b6cff", "#ff7a5c", "#35e4d0", "#438cff"}},
    {Preset::ember, "ember", "Ember", "Gold, coral, and violet from Ember", true,
     {"#ffad42", "#ff633e", "#ff477e", "#a14bff", "#8d63ff", "#ff4f38", "#ffbd55", "#8d63ff"}},
    {Preset::metallic, "metallic", "Metallic", "Silver, black, and ice blue from Metallic", false,
     {"#f1f3f7", "#000000", "#a9b4c9", "#eeecff", "#829ed1", "#e28787", "#a9c2b8", "#87a8d8"}},
    {Preset::auroraClassic, "auroraClassic", "Classic", "Balanced amber, green, violet, and blue", false,
     {"#ffc062", "#ff6b45", "#44e08d", "#8d63ff", "#4ea8ff", "#ff5c42", "#35d99a", "#4ea8ff"}},
    {Preset::polarNight, "polarNight", "Polar Night", "Deep cyan and indigo", false,
     {"#54f0e4", "#35a7ff", "#3c6cff", "#7657ff", "#b4a4ff", "#ff6685", "#42dfc1", "#5d8cff"}},
    {Preset::oceanGlass, "oceanGlass", "Ocean Glass", "Clear turquoise and ocean blue", false,
     {"#5af2d2", "#38d8c7", "#35b9eb", "#5487ff", "#9edcff", "#ff7766", "#41dfbd", "#44a8ff"}},
    {Preset::solarFlare, "solarFlare", "Solar Flare", "Hot gold, orange, and magenta", false,
     {"#ffe066", "#ff9f32", "#ff553d", "#ed3cff", "#8d5cff", "#ff3b30", "#ffd34e", "#7d72ff"}},
    {Preset::violetStorm, "violetStorm", "Violet Storm", "Electric purple and ultraviolet blue", false,
     {"#ff6bd6", "#d84dff", "#9a4dff", "#623cff", "#4b89ff", "#ff5378", "#bf67ff", "#5188ff"}},
    {Preset::arcticMint, "arcticMint", "Arctic Mint", "Soft mint, ice, and lavender", false,
     {"#d6fff4", "#85f0ce", "#52d9c0", "#9d8cff", "#bde5ff", "#ff8a78", "#59ddb3", "#81c7ff"}},
    {Preset::sunsetNeon, "sunsetNeon", "Sunset Neon", "Coral, pink, violet, and midnight blue", false,
     {"#ffbb66", "#ff685c", "#ff3e9d", "#a448ff", "#3547d9", "#ff4438", "#ff9b5a", "#586dff"}},
    {Preset::roseQuartz, "roseQuartz", "Rose Quartz", "Warm rose, lilac, and pearl", false,
     {"#ffd6c9", "#ff9fa8", "#ef76a7", "#bf83e6", "#a9b8ff", "#ff5d6c", "#f59ec3", "#91aaff"}},
    {Preset::electricLime, "electricLime", "Electric Lime", "High-energy lime, teal, and cobalt", false,
     {"#e9ff54", "#a8f23c", "#35df83", "#5c72ff", "#3eb7ff", "#ff5a3d", "#5be36b", "#3f9cff"}},
    {Preset::deepSpace, "deepSpace", "Deep Space", "Dark magenta, violet, and blue", false,
     {"#ff4f9a", "#d43bcb", "#793de0", "#4334b8", "#2459a8", "#ff425f", "#8a5ce6", "#3478cc"}},
    {Preset::glacier, "glacier", "Glacier", "Icy white, cyan, and arctic blue", false,
     {"#eaffff", "#a7f4ff", "#5be1ee", "#87a7ff", "#d2e8ff", "#ff8b75", "#65e8d4", "#7fbfff"}},
    {Preset::emberBloom, "emberBloom", "Ember Bloom", "Copper, crimson, rose, and plum", false,
     {"#ffc15b", "#ff743c", "#ec3e67", "#b43c9e", "#684cbd", "#ff402e", "#ff9e46", "#7657c9"}},
    {Preset::cyberpunk, "cyberpunk", "Cyberpunk", "Neon yellow, pink, purple, and cyan", false,
     {"#f1ff3d", "#ff6a2d", "#ff2fa8", "#9345ff", "#2de5ff", "#ff334f", "#a8ef3a", "#34cfff"}},
    {Preset::moonlit, "moonlit", "Moonlit", "Cool silver, periwinkle, and indigo", false,
     {"#d8e1ff", "#9db4ff", "#728de8", "#7867c7", "#405899", "#ff7b86", "#849bdc", "#5c7cc2"}},
    {Preset::tropical, "tropical", "Tropical", "Mango, coral, emerald, and lagoon blue", false,
     {"#ffd05b", "#ff7653", "#38df87", "#3f8dcc", "#35d9e7", "#ff4f3f", "#48dd7a", "#32b8e6"}},
    {Preset::amethyst, "amethyst", "Amethyst", "Orchid, purple, and cool sapphire", false,
     {"#ff9be8", "#e261d8", "#af55df", "#7746d3", "#6279e8", "#ff5c7e", "#bd74df", "#667ee8"}},
    {Preset::copperSky, "copperSky", "Copper Sky", "Burnished gold, copper, and storm blue", false,
     {"#ffd17a", "#d9793e", "#a84f42", "#73568f", "#51759e", "#e9543d", "#c9854c", "#557fac"}},
    {Preset::iceAndFire, "iceAndFire", "Ice & Fire", "Orange fire against cyan ice", false,
     {"#ffe3a1", "#ff6538", "#ff3d45", "#6b64ff", "#47dcff", "#ff342d", "#52e4d1", "#48c9ff"}},
    {Preset::forestLight, "forestLight", "Forest Light", "Golden light through emerald and teal", false,
     {"#ffd96b", "#a9d64d", "#3ed27d", "#3e9d91", "#4ca4d9", "#ef6841", "#45d678", "#4d9fd1"}},
    {Preset::silverMist, "silverMist", "Silver Mist", "Quiet silver, smoke, lavender, and blue", false,
     {"#f1f3f7", "#c9ccd9", "#a9b4c9", "#9a90bf", "#829ed1", "#e28787", "#a9c2b8", "#87a8d8"}},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kPresets) == 24);

struct StartingRow {
    Point point;
    const char* raw;
    const char* title;
    double balance, centerX, centerY, height, intensity, rayDensity, seed, speed, waviness;
};

// Rows must follow the enum order, as startingRow indexes by it. Keep the numbers inside the
// ranges in sanitizing, several of which are reached here (payday has balance 90, intensity 120
// and speed 5, each the upper limit); a value outside would come back changed after being stored
// and read.
const StartingRow kStartingPoints[] = {
    {Point::payday, "payday", "Payday", 90, 0.54, 0.35, 92, 120, 34, 11, 5, 110},
    {Point::tide, "tide", "Oil Slick", 48, 0.59, 0.14, 142, 72, 18, 37, 1.8, 48},
    {Point::ember, "ember", "Ember", 67, 0.48, 0.06, 126, 84, 31, 24, 3, 76},
    {Point::metallic, "metallic", "Metallic", 90, 0.3, 0.35, 50, 84, 51, 11, 5, 110},
};

// The cast is the row number, so a preset added in the middle of the enum needs its row at the
// same place in the table.
const PresetRow& presetRow(Preset preset) { return kPresets[static_cast<int>(preset)]; }
const StartingRow& startingRow(Point point) { return kStartingPoints[static_cast<int>(point)]; }

// Maps by name because the two enums number their values independently. The switch has no default,
// which lets the compiler warn when a new point is not handled; the return after it covers a value
// outside the enum.
Preset profilePresetOf(Point point)
{
    switch (point) {
    case Point::payday: return Preset::payday;
    case Point::tide: return Preset::tide;
    case Point::ember: return Preset::ember;
    case Point::metallic: return Preset::metallic;
    }
    return Preset::payday;
}

// Replaces the eight colours and the legacy flag together and leaves the position and motion
// numbers alone. The flag is assigned even when the palette has none, so changing from ember to
// glacier does not keep ember's flag.
void setPalette(VelmoraCustomAuroraProfile& p, const VelmoraCustomAuroraPalette& palette)
{
    p.colorA = palette.lowerGlow;
    p.warmColor = palette.warmRibbon;
    p.colorB = palette.curtain;
    p.violetColor = palette.violetRibbon;
    p.colorC = palette.upperGlow;
    p.overPaceColor = palette.overPace;
    p.underPaceColor = palette.underPace;
    p.coolPaceColor = palette.coolPace;
    p.usesLegacyPalette = palette.usesLegacyPalette;
}

// The starting profile exactly as its table row says, built once.
const VelmoraCustomAuroraProfile& startingProfile(Point point)
{
    // The initialiser must not call sanitizing or defaultProfile: both come back to this function,
    // and re-entering a static while it is being initialised is undefined behaviour. The returned
    // references stay valid until the program ends.
    static const std::array<VelmoraCustomAuroraProfile, 4> profiles = [] {
        std::array<VelmoraCustomAuroraProfile, 4> all;
        for (const StartingRow& r : kStartingPoints) {
            // Stored by enum value, matching the lookup at the end of the function.
            VelmoraCustomAuroraProfile& p = all[static_cast<int>(r.point)];
            p.version = 2;
            setPalette(p, presetPalette(profilePresetOf(r.point)));
            p.balance = r.balance;
            p.centerX = r.centerX;
            p.centerY = r.centerY;
            p.height = r.height;
            p.intensity = r.intensity;
            p.rayDensity = r.rayDensity;
            p.seed = r.seed;
            p.speed = r.speed;
            p.waviness = r.waviness;
        }
        return all;
    }();
    return profiles[static_cast<int>(point)];
}

double clampField(double value, double fallback, double low, double high)
{
    // Tested before the clamp because NaN passes through min and max unchanged. Infinity also
    // takes the fallback rather than the nearest limit: with the height range of 50 to 200, 300
    // becomes 200 but infinity becomes the default 92.
    if (!std::isfinite(value))
        return fallback;
    return std::min(std::max(value, low), high);
}

// JSON members of the stored layouts. A member of the wrong kind fails the whole read.
std::optional<QString> textMember(const boost::json::object& o, std::string_view key)
{
    const auto* v = o.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    // The length is passed along so that a zero byte inside the text does not end it early.
    return QString::fromUtf8(v->as_string().data(), qsizetype(v->as_string().size()));
}

// Accepts integers as well as floating-point numbers, so 90 and 90.0 both read as 90. A missing
// member, null or a number written as text gives nothing.
std::optional<double> numberMember(const boost::json::object& o, std::string_view key)
{
    const auto* v = o.if_contains(key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->to_number<double>();
}

std::optional<boost::json::object> parseObject(QStringView text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed->as_object();
}

// The order is shared with numberField and with the numbers array in decodeVersionOne, which pair
// up with these keys by position. A new number has to be added at the same position in all three,
// or values land in the wrong fields.
constexpr std::string_view kNumberKeys[] = {"balance", "centerX", "centerY", "height", "intensity",
                                            "rayDensity", "seed", "speed", "waviness"};

// Gives the field that belongs to kNumberKeys[index]. The index is not checked and must be below
// the number of keys. The pointer refers into p and lives no longer than it.
double* numberField(VelmoraCustomAuroraProfile& p, std::size_t index)
{
    double* fields[] = {&p.balance, &p.centerX, &p.centerY, &p.height, &p.intensity,
                        &p.rayDensity, &p.seed, &p.speed, &p.waviness};
    return fields[index];
}

// Reads the fields without judging their values; ranges and colour syntax are left to sanitizing.
// All eight colours and nine numbers must be present with the right kind, otherwise nothing is
// returned and the caller uses the default profile.
std::optional<VelmoraCustomAuroraProfile> decodeVersionTwo(const boost::json::object& o)
{
    VelmoraCustomAuroraProfile p;
    p.version = 2;
    // The one optional member: absent or null leaves the flag untouched, while any other kind than
    // a boolean fails the read.
    if (const auto* legacy = o.if_contains("usesLegacyPalette"); legacy && !legacy->is_null()) {
        if (!legacy->is_bool())
            return std::nullopt;
        p.usesLegacyPalette = legacy->as_bool();
    }
    QString* colors[] = {&p.colorA, &p.warmColor, &p.colorB, &p.violetColor, &p.colorC,
                         &p.overPaceColor, &p.underPaceColor, &p.coolPaceColor};
    constexpr std::string_view colorKeys[] = {"colorA", "warmColor", "colorB", "violetColor", "colorC",
                                              "overPaceColor", "underPaceColor", "coolPaceColor"};
    for (std::size_t i = 0; i < std::size(colorKeys); ++i) {
        const auto text = textMember(o, colorKeys[i]);
        if (!text)
            return std::nullopt;
        *colors[i] = *text;
    }
    for (std::size_t i = 0; i < std::size(kNumberKeys); ++i) {
        const auto number = numberMember(o, kNumberKeys[i]);
        if (!number)
            return std::nullopt;
        *numberField(p, i) = *number;
    }
    return p;
}

// The older layout has three colours and the same nine numbers. The colours it lacks are filled in
// later by fromLegacy.
std::optional<VelmoraCustomAuroraProfile::LegacyVersionOne> decodeVersionOne(const boost::json::object& o)
{
    VelmoraCustomAuroraProfile::LegacyVersionOne l;
    QString* colors[] = {&l.colorA, &l.colorB, &l.colorC};
    constexpr std::string_view colorKeys[] = {"colorA", "colorB", "colorC"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto text = textMember(o, colorKeys[i]);
        if (!text)
            return std::nullopt;
        *colors[i] = *text;
    }
    double* numbers[] = {&l.balance, &l.centerX, &l.centerY, &l.height, &l.intensity,
                         &l.rayDensity, &l.seed, &l.speed, &l.waviness};
    for (std::size_t i = 0; i < std::size(kNumberKeys); ++i) {
        const auto number = numberMember(o, kNumberKeys[i]);
        if (!number)
            return std::nullopt;
        *numbers[i] = *number;
    }
    return l;
}

// Goes through UTF-8 because boost::json strings hold bytes. The local byte array keeps the data
// alive while the JSON string copies it.
boost::json::string jsonText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace

const QList<VelmoraCustomAuroraPalettePreset>& allPalettePresets()
{
    static const QList<Preset> all = [] {
        QList<Preset> list;
        for (const PresetRow& r : kPresets)
            list.append(r.preset);
        return list;
    }();
    return all;
}

QString rawValue(VelmoraCustomAuroraPalettePreset preset) { return QString::fromLatin1(presetRow(preset).raw); }

// The match is exact and case-sensitive: "polarNight" is found, "polarnight" is not.
std::optional<VelmoraCustomAuroraPalettePreset> palettePreset(QStringView text)
{
    for (const PresetRow& r : kPresets) {
        if (text == QLatin1String(r.raw))
            return r.preset;
    }
    return std::nullopt;
}

QString englishTitle(VelmoraCustomAuroraPalettePreset preset) { return QString::fromUtf8(presetRow(preset).title); }
// The English title is itself what is handed to localizedText, so rewording a table entry also
// changes the text that is looked up.
QString title(VelmoraCustomAuroraPalettePreset preset) { return localizedText(englishTitle(preset)); }
QString subtitle(VelmoraCustomAuroraPalettePreset preset)
{
    return localizedText(QString::fromUtf8(presetRow(preset).subtitle));
}

// Copies the row's colours by position into the named palette fields, so the pointer list below
// must stay in the column order of PresetRow.
VelmoraCustomAuroraPalette presetPalette(VelmoraCustomAuroraPalettePreset preset)
{
    // Payday is the polar night palette.
    const PresetRow& r = presetRow(preset == Preset::payday ? Preset::polarNight : preset);
    VelmoraCustomAuroraPalette p;
    QString* fields[] = {&p.lowerGlow, &p.warmRibbon, &p.curtain, &p.violetRibbon,
                         &p.upperGlow, &p.overPace, &p.underPace, &p.coolPace};
    for (int i = 0; i < 8; ++i)
        *fields[i] = QString::fromLatin1(r.colors[i]);
    // Set only for rows marked legacy; for the others the member keeps its initial state instead
    // of being given false.
    if (r.legacy)
        p.usesLegacyPalette = true;
    return p;
}

const QList<VelmoraCustomAuroraStartingPoint>& allStartingPoints()
{
    static const QList<Point> all = {Point::payday, Point::tide, Point::ember, Point::metallic};
    return all;
}

QString rawValue(VelmoraCustomAuroraStartingPoint point) { return QString::fromLatin1(startingRow(point).raw); }

std::optional<VelmoraCustomAuroraStartingPoint> startingPoint(QStringView text)
{
    for (const StartingRow& r : kStartingPoints) {
        if (text == QLatin1String(r.raw))
            return r.point;
    }
    return std::nullopt;
}

QString englishTitle(VelmoraCustomAuroraStartingPoint point) { return QString::fromUtf8(startingRow(point).title); }
QString title(VelmoraCustomAuroraStartingPoint point) { return localizedText(englishTitle(point)); }

const VelmoraCustomAuroraProfile& VelmoraCustomAuroraProfile::defaultProfile() { return startingProfile(Point::payday); }

// Returns a copy that the caller may change, unlike defaultProfile, which refers to the shared
// one.
VelmoraCustomAuroraProfile VelmoraCustomAuroraProfile::fromStartingPoint(VelmoraCustomAuroraStartingPoint point)
{
    VelmoraCustomAuroraProfile p = startingProfile(point);
    setPalette(p, presetPalette(profilePresetOf(point)));
    return p;
}

// Repairs field by field: a bad colour or a non-finite number takes payday's value, and a finite
// number out of range moves to the nearest limit, while good fields are kept. Running it again on
// its own result changes nothing, so callers may apply it freely.
VelmoraCustomAuroraProfile VelmoraCustomAuroraProfile::sanitizing(const VelmoraCustomAuroraProfile& p)
{
    const VelmoraCustomAuroraProfile& d = defaultProfile();
    // Any other version discards the whole profile, so code that builds a profile by hand must set
    // version to 2 before coming here.
    if (p.version != 2)
        return d;
    VelmoraCustomAuroraProfile r;
    r.version = 2;
    r.usesLegacyPalette = p.usesLegacyPalette;
    r.colorA = normalizedHexColor(p.colorA).value_or(d.colorA);
    r.warmColor = normalizedHexColor(p.warmColor).value_or(d.warmColor);
    r.colorB = normalizedHexColor(p.colorB).value_or(d.colorB);
    r.violetColor = normalizedHexColor(p.violetColor).value_or(d.violetColor);
    r.colorC = normalizedHexColor(p.colorC).value_or(d.colorC);
    r.overPaceColor = normalizedHexColor(p.overPaceColor).value_or(d.overPaceColor);
    r.underPaceColor = normalizedHexColor(p.underPaceColor).value_or(d.underPaceColor);
    r.coolPaceColor = normalizedHexColor(p.coolPaceColor).value_or(d.coolPaceColor);
    r.balance = clampField(p.balance, d.balance, 10, 90);
    r.centerX = clampField(p.centerX, d.centerX, 0.2, 0.8);
    r.centerY = clampField(p.centerY, d.centerY, -0.08, 0.35);
    r.height = clampField(p.height, d.height, 50, 200);
    r.intensity = clampField(p.intensity, d.intensity, 20, 120);
    r.rayDensity = clampField(p.rayDensity, d.rayDensity, 6, 60);
    r.speed = clampField(p.speed, d.speed, 0.4, 5);
    r.waviness = clampField(p.waviness, d.waviness, 10, 110);
    // The seed is limited to 0 to 999 first and rounded after, so the result is a whole number
    // still inside the range: -5 gives 0, 12.5 gives 13, 1200 gives 999, and NaN gives the default
    // 11.
    double seed = std::isfinite(p.seed) ? p.seed : d.seed;
    seed = seed < 0 ? 0 : std::min(seed, 999.0);
    r.seed = std::round(seed); // halves away from zero
    return r;
}

// Keeps the three stored colours and all numbers, and fills the five colours version 1 lacks with
// the same values the payday palette has.
VelmoraCustomAuroraProfile VelmoraCustomAuroraProfile::fromLegacy(const LegacyVersionOne& l)
{
    VelmoraCustomAuroraProfile p;
    // Must be set before the sanitizing call at the end, which would otherwise return the default
    // and lose the user's colours.
    p.version = 2;
    p.colorA = l.colorA;
    p.colorB = l.colorB;
    p.colorC = l.colorC;
    p.warmColor = QStringLiteral("#35a7ff");
    p.violetColor = QStringLiteral("#7657ff");
    p.overPaceColor = QStringLiteral("#ff6685");
    p.underPaceColor = QStringLiteral("#42dfc1");
    p.coolPaceColor = QStringLiteral("#5d8cff");
    p.balance = l.balance;
    p.centerX = l.centerX;
    p.centerY = l.centerY;
    p.height = l.height;
    p.intensity = l.intensity;
    p.rayDensity = l.rayDensity;
    p.seed = l.seed;
    p.speed = l.speed;
    p.waviness = l.waviness;
    return sanitizing(p);
}

// Damage is handled at two levels. Text that is not a JSON object, or one with a missing or
// wrong-kind member, gives the whole default profile; a member of the right kind with a bad value,
// such as the colour "blue", costs only that field.
VelmoraCustomAuroraProfile VelmoraCustomAuroraProfile::fromStorageText(QStringView text)
{
    const VelmoraCustomAuroraProfile& d = defaultProfile();
    if (text.isEmpty())
        return d;
    const auto object = parseObject(text);
    if (!object)
        return d;
    const auto* version = object->if_contains("version");
    // The version has to be held as an integer; one held as a floating-point number, or as text,
    // gives the default.
    if (!version || !(version->is_int64() || version->is_uint64()))
        return d;
    const auto number = version->to_number<std::int64_t>();
    if (number == 1) {
        const auto legacy = decodeVersionOne(*object);
        return legacy ? fromLegacy(*legacy) : d;
    }
    if (number == 2) {
        const auto profile = decodeVersionTwo(*object);
        return profile ? sanitizing(*profile) : d;
    }
    return d;
}

// Writes the sanitized profile, so the stored text holds normalised colours and numbers in range
// even if this object does not. Returns an empty string if writing fails, and fromStorageText
// reads that as the default profile.
QString VelmoraCustomAuroraProfile::storageText() const
{
    const VelmoraCustomAuroraProfile p = sanitizing(*this);
    boost::json::object o;
    o["version"] = p.version;
    // Tests whether the flag is set at all, not whether it is true: a set false is written too,
    // and an unset flag leaves the member out.
    if (p.usesLegacyPalette)
        o["usesLegacyPalette"] = *p.usesLegacyPalette;
    o["colorA"] = jsonText(p.colorA);
    o["warmColor"] = jsonText(p.warmColor);
    o["colorB"] = jsonText(p.colorB);
    o["violetColor"] = jsonText(p.violetColor);
    o["colorC"] = jsonText(p.colorC);
    o["overPaceColor"] = jsonText(p.overPaceColor);
    o["underPaceColor"] = jsonText(p.underPaceColor);
    o["coolPaceColor"] = jsonText(p.coolPaceColor);
    // numberField needs a profile it may modify, and p is const.
    VelmoraCustomAuroraProfile copy = p;
    for (std::size_t i = 0; i < std::size(kNumberKeys); ++i)
        o[kNumberKeys[i]] = *numberField(copy, i);
    // Sorted keys make the text independent of the order of the assignments above, so equal
    // profiles give equal text. The migration below relies on text comparison to spot duplicates.
    const auto written = json::write(o, {.sortedKeys = true});
    return written ? QString::fromUtf8(*written) : QString();
}

// Changes the colours and the legacy flag and keeps the motion and position.
VelmoraCustomAuroraProfile VelmoraCustomAuroraProfile::applying(const VelmoraCustomAuroraPalette& palette) const
{
    // This first pass matters for a profile whose version is not 2: it becomes the default here
    // and then receives the palette. With only the final pass, such a profile would be replaced
    // after the palette was set, and the new colours would be lost. The final pass then repairs
    // bad colours in the palette itself.
    VelmoraCustomAuroraProfile p = sanitizing(*this);
    setPalette(p, palette);
    return sanitizing(p);
}

// The initialiser relies on the member order of the palette struct, which must match the pairs in
// setPalette.
VelmoraCustomAuroraPalette VelmoraCustomAuroraProfile::palette() const
{
    return {colorA, warmColor, colorB, violetColor, colorC, overPaceColor, underPaceColor, coolPaceColor,
            usesLegacyPalette};
}

// Turns a stored payday, tide or ember style into the custom aurora style with that starting
// point's profile. Any other style returns without writing, so once the style has been changed a
// later call does nothing. An early return also leaves the old style in place, and the next call
// tries again.
void VelmoraCustomAuroraProfile::migrateAuroraPresetStyle(DefaultsStore& store)
{
    const QString styleKey = QStringLiteral("atmosphereStyle");
    // A missing style counts as payday, so a store with no style yet is migrated as well.
    const auto style = atmosphereStyle(store.string(styleKey).value_or(QStringLiteral("auroraPayday")));
    Point point;
    if (style == VelmoraAtmosphereStyle::auroraPayday)
        point = Point::payday;
    else if (style == VelmoraAtmosphereStyle::auroraTide)
        point = Point::tide;
    else if (style == VelmoraAtmosphereStyle::auroraEmber)
        point = Point::ember;
    else
        return;

    const QString profileKey = QString::fromLatin1(kCustomAuroraProfileKey);
    // A custom profile is already stored and is about to be replaced, so its text is first added
    // to the saved list. With none stored there is nothing to keep and the list is not touched.
    if (const auto current = store.string(profileKey)) {
        const QString listKey = QString::fromLatin1(kSavedAuroraProfilesKey);
        const QString listText = store.contains(listKey) ? store.string(listKey).value_or(QString())
                                                         : QStringLiteral("[]");
        // A list that cannot be parsed, is not an array or holds something other than text stops
        // the migration before anything is written. Carrying on would mean overwriting data this
        // code cannot read or dropping the current profile.
        const auto parsed = json::parse(listText.toUtf8());
        if (!parsed || !parsed->is_array())
            return;
        boost::json::array list = parsed->as_array();
        for (const auto& entry : list) {
            if (!entry.is_string())
                return;
        }
        // Saved exactly as stored, without sanitizing, as a JSON string inside the array rather
        // than as a nested object.
        const boost::json::string currentText = jsonText(*current);
        // Compares whole texts, so the same profile written with other spacing or key order counts
        // as a new entry. A text already listed is not added again.
        if (std::find(list.begin(), list.end(), boost::json::value(currentText)) == list.end()) {
            list.push_back(currentText);
            const auto written = json::write(list);
            if (!written)
                return;
            store.set(listKey, QString::fromUtf8(*written));
        }
    }
    // Comes after the list is stored, so the old profile is on record before it is replaced. The
    // style goes last because it is what triggers the migration: if the work stops before that,
    // the next call starts over.
    store.set(profileKey, fromStartingPoint(point).storageText());
    store.set(styleKey, rawValue(VelmoraAtmosphereStyle::customAurora));
}

// All or nothing: one entry that is not text gives an empty list, not a shorter one. The order is
// that of the stored array, where the migration appends at the end. The entries are returned as
// they stand; fromStorageText turns one into a profile.
QStringList savedAuroraProfileTexts(QStringView text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return {};
    QStringList texts;
    for (const auto& entry : parsed->as_array()) {
        if (!entry.is_string())
            return {};
        texts.append(QString::fromUtf8(entry.as_string().data(), qsizetype(entry.as_string().size())));
    }
    return texts;
}

// Gives the one spelling used for stored colours: "54F0E4" and "#54f0e4" both become "#54f0e4".
// Short forms such as "#fff", eight digits, surrounding spaces and a second "#" are refused.
std::optional<QString> normalizedHexColor(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    if (text.size() != 6)
        return std::nullopt;
    // Plain ASCII ranges, since general digit tests would also accept digits of other scripts.
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return QStringLiteral("#") + text.toString().toLower();
}

// Red, green and blue from 0 to 1, or nothing for text that normalizedHexColor refuses. "#ff6685"
// holds 255, 102 and 133, which gives 1.0, 0.4 and about 0.52.
std::optional<std::array<double, 3>> rgbComponents(QStringView hex)
{
    const auto normalized = normalizedHexColor(hex);
    if (!normalized)
        return std::nullopt;
    // Skips the "#". The conversion needs no check because six verified hexadecimal digits always
    // fit.
    const uint value = QStringView(*normalized).mid(1).toUInt(nullptr, 16);
    return std::array<double, 3>{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0,
                                 (value & 0xff) / 255.0};
}

// Writes the colour in the same lower-case form as normalizedHexColor; alpha is dropped. An
// invalid colour returns the fallback unchanged, so the caller must pass one that is already well
// formed.
QString hexString(const QColor& color, const QString& fallback)
{
    if (!color.isValid())
        return fallback;
    // Extended RGB can carry channels below 0 or above 1 for colours outside sRGB, which is why
    // each channel is limited below.
    const QColor srgb = color.toExtendedRgb();
    // A negative channel or NaN fails the comparison and becomes 0, and anything above 1 becomes
    // 255. Rounding goes to the nearest step: 0.5 is 127.5, which gives 128, written "80".
    const auto channel = [](float c) { return c >= 0 ? int(std::round(std::min(c, 1.0f) * 255)) : 0; };
    return QString::asprintf("#%02x%02x%02x", channel(srgb.redF()), channel(srgb.greenF()), channel(srgb.blueF()));
}

} // namespace velmora
