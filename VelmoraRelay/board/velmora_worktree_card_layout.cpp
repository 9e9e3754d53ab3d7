/*
 * Turns card layouts into stored JSON text and back, and answers what each card field, corner,
 * icon and format is called and how it looks by default. The row tables tie enum values to their
 * stored strings; the case lists, the conversions and the keys of `fields` come from them. Reading
 * runs from fromEncodedString through decodeLayout to decodePlacement, then settles text sizes and
 * the older border switch. A layout holds entries only for fields that were set, so readers go
 * through placement(), which falls back to defaultPlacement().
 */
#include "VelmoraRelay/board/velmora_worktree_card_layout.h"

#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/raw_value_table.h"

#include <algorithm>

namespace velmora {

namespace {

using Field = VelmoraWorktreeCardField;
using Corner = VelmoraWorktreeCardCorner;
using Icon = VelmoraWorktreeCardIcon;
using Size = VelmoraWorktreeCardSize;
using Placement = VelmoraWorktreeCardLayout::Placement;

// These strings are the keys of the stored placements. Changing one leaves earlier entries under a
// key no field looks up, so that field falls back to its default. The rows follow the enum's
// declaration order, the order promised for allCases and for the fields of a region.
constexpr RawValueRow<Field> kFieldRows[] = {
    {Field::worktree, "worktree"},     {Field::branch, "branch"},       {Field::size, "size"},
    {Field::taskTitles, "taskTitles"}, {Field::commit, "commit"},       {Field::commitDate, "commitDate"},
    {Field::changes, "changes"},       {Field::upstream, "upstream"},   {Field::retainingRef, "retainingRef"},
    {Field::location, "location"},     {Field::facts, "facts"},         {Field::reason, "reason"},
};

// Stored as the "corner" value of a placement, so a changed string no longer matches layouts saved
// before.
constexpr RawValueRow<Corner> kCornerRows[] = {
    {Corner::topLeft, "topLeft"},       {Corner::topRight, "topRight"},       {Corner::center, "center"},
    {Corner::bottomLeft, "bottomLeft"}, {Corner::bottomRight, "bottomRight"},
};

constexpr RawValueRow<Icon> kIconRows[] = {
    {Icon::automatic, "automatic"}, {Icon::none, "none"},         {Icon::branch, "branch"},
    {Icon::folder, "folder"},       {Icon::terminal, "terminal"}, {Icon::clock, "clock"},
    {Icon::calendar, "calendar"},   {Icon::link, "link"},         {Icon::storage, "storage"},
    {Icon::info, "info"},
};

constexpr RawValueRow<Size> kSizeRows[] = {
    {Size::column, "column"},
    {Size::widgetSmall, "widgetSmall"},
    {Size::widgetWide, "widgetWide"},
};

// A placement as stored: the text size may still be 0 (missing or unreadable) or out of range.
Placement decodePlacement(const json::Decoder& decoder)
{
    // A DecodingError from the reads outside the try block below is not caught here or in
    // decodeLayout. It reaches fromEncodedString, which then gives up the whole layout, not just
    // this entry.
    const json::KeyedDecoder o = decoder.object();
    Placement p;
    p.isVisible = o.required<bool>("isVisible");
    p.corner = o.required<Corner>("corner");
    p.showsBorder = o.valueOr<bool>("showsBorder", false);
    // Replaces the struct's initial 10 with the mark for "no usable size". With 10 left in place,
    // a worktree entry without a size would read as 10 points instead of its default 17.
    p.textSizePoints = 0;
    if (o.hasValue("textSize")) {
        const json::Decoder size = o.at("textSize");
        const auto& raw = size.raw();
        // Only numbers and strings are looked at; a size of another JSON kind, such as true or a
        // list, stays 0 and later becomes the field's default.
        if (raw.is_int64() || raw.is_uint64() || raw.is_double()) {
            try {
                // The lower bound is -1 and not 0 because 0 means "use the default". A stored -7
                // becomes -1 and then 8 points, while 5000000000 becomes 1000 and then 48.
                const std::int64_t points = size.int64();
                // Kept within int; the clamp below brings it to 8 ... 48 anyway.
                p.textSizePoints = int(std::clamp<std::int64_t>(points, -1, 1000));
            } catch (const json::DecodingError&) {
                // A number that int64() refuses costs only the size; the rest of the placement is
                // still used.
                p.textSizePoints = 0;
            }
        } else if (raw.is_string()) {
            // The names match exactly: "large" gives 17, but "Large" gives 0 and so the field's
            // default.
            const QString name = size.string();
            p.textSizePoints = name == u"small" ? 10 : name == u"medium" ? 12 : name == u"large" ? 17 : 0;
        }
    }
    p.icon = o.valueOr<Icon>("icon", Icon::automatic);
    return p;
}

// Writes the same keys that decodePlacement reads. The size goes out as a number, so a layout read
// with "medium" is written back with 12. No clamping happens here: a size of 100 is written as 100
// and becomes 48 when read again.
boost::json::value encodePlacement(const Placement& p, const json::CodingUserInfo& userInfo)
{
    return json::ObjectEncoder(userInfo)
        .put("isVisible", p.isVisible)
        .put("corner", p.corner)
        .put("showsBorder", p.showsBorder)
        .put("textSize", p.textSizePoints)
        .put("icon", p.icon)
        .take();
}

// Zero has to be tested before clamping, which would turn it into 8. For the worktree field 0
// gives 17, 5 gives 8, 20 stays 20 and 60 gives 48. The default is returned unclamped, so
// defaultTextSizePoints must itself stay within the limits.
int normalisedTextSize(int points, Field field)
{
    if (points == 0)
        return velmora_worktree_card_field::defaultTextSizePoints(field);
    return std::clamp(points, VelmoraWorktreeCardLayout::minTextSizePoints, VelmoraWorktreeCardLayout::maxTextSizePoints);
}

VelmoraWorktreeCardLayout decodeLayout(const json::Decoder& decoder)
{
    const json::KeyedDecoder o = decoder.object();
    VelmoraWorktreeCardLayout layout;
    // Without "fields" the map stays empty and every field shows its default placement. Keys are
    // inserted unchecked, which is how entries of unknown fields survive a read and a later write.
    if (o.hasValue("fields")) {
        const json::KeyedDecoder entries = o.at("fields").object();
        for (const std::string& key : entries.keys())
            layout.fields.insert(QString::fromStdString(key), decodePlacement(entries.at(key)));
    }
    // Only entries of known fields are normalised, since the default size depends on the field; an
    // unknown key keeps the size decodePlacement gave it. Fields without an entry are skipped and
    // gain none.
    for (const Field field : velmora_worktree_card_field::allCases()) {
        const auto it = layout.fields.find(rawValue(field));
        if (it != layout.fields.end())
            it->textSizePoints = normalisedTextSize(it->textSizePoints, field);
    }
    layout.cardSize = o.valueOr<Size>("cardSize", Size::column);
    // Must come after the entries are read, because placement() returns the stored entry where
    // there is one and only its border may change. Fields without an entry get their default
    // placement with a border, and are stored from then on. encodedString does not write the
    // switch, so the borders live on in the entries.
    if (o.valueOr<bool>("showsElementBorders", false)) {
        for (const Field field : velmora_worktree_card_field::allCases()) {
            Placement p = layout.placement(field);
            p.showsBorder = true;
            layout.setPlacement(field, p);
        }
    }
    return layout;
}

} // namespace

QString rawValue(Field value) { return rawValueIn(kFieldRows, value); }
QString rawValue(Corner value) { return rawValueIn(kCornerRows, value); }
QString rawValue(Icon value) { return rawValueIn(kIconRows, value); }
QString rawValue(Size value) { return rawValueIn(kSizeRows, value); }

// The type_identity argument carries no data. It selects the overload, which the return type alone
// could not do, and so lets generic code ask for an enum by type.
std::optional<Field> fromRawValue(std::type_identity<Field>, QStringView text) { return valueForRawIn(kFieldRows, text); }
std::optional<Corner> fromRawValue(std::type_identity<Corner>, QStringView text) { return valueForRawIn(kCornerRows, text); }
std::optional<Icon> fromRawValue(std::type_identity<Icon>, QStringView text) { return valueForRawIn(kIconRows, text); }
std::optional<Size> fromRawValue(std::type_identity<Size>, QStringView text) { return valueForRawIn(kSizeRows, text); }

// Hashes the raw string, so equal fields hash equally and the result does not depend on the enum's
// numeric values.
size_t qHash(Field value, size_t seed) noexcept { return ::qHash(rawValue(value), seed); }

namespace velmora_worktree_card_field {

// Built on the first call and kept until the program ends, so callers may hold the reference and
// loop over it without copying.
const QList<Field>& allCases()
{
    static const QList<Field> cases = allCasesIn(kFieldRows);
    return cases;
}

std::optional<Field> fromRawValue(QStringView text) { return velmora::fromRawValue(std::type_identity<Field>{}, text); }

// The switch has no default branch, so compilers that check enum switches can point out a field
// added without a title. The return after it serves values outside the enum.
QString title(Field field)
{
    switch (field) {
    case Field::worktree: return localizedText(u"Worktree path");
    case Field::branch: return localizedText(u"Branch / detached HEAD");
    case Field::size: return localizedText(u"Disk size");
    case Field::taskTitles: return localizedText(u"Matching Codex task titles");
    case Field::commit: return localizedText(u"HEAD commit");
    case Field::commitDate: return localizedText(u"Last commit date");
    case Field::changes: return localizedText(u"Change counts");
    case Field::upstream: return localizedText(u"Upstream branch");
    case Field::retainingRef: return localizedText(u"Retaining reference");
    case Field::location: return localizedText(u"Scan-relative location");
    case Field::facts: return localizedText(u"Worktree status");
    case Field::reason: return localizedText(u"Scanner reason");
    }
    return {};
}

// These texts state the limits of each value, for instance that the disk size is not all
// reclaimable, so a change in what a field shows needs a matching change here.
QString explanation(Field field)
{
    switch (field) {
    case Field::worktree:
        return localizedText(u"Path below the configured worktree folder. This identifies the physical checkout.");
    case Field::branch:
        return localizedText(
            u"Git's currently checked-out branch, or detached HEAD. Not the original or remote branch.");
    case Field::size:
        return localizedText(
            u"Tidewarden's inclusive disk usage, including nested worktrees. Not guaranteed reclaimable space.");
    case Field::taskTitles:
        return localizedText(u"Codex names/titles whose working directory exactly matches this checkout. Includes archived tasks; not proof of ownership or activity. Multiple matches are retained.");
    case Field::commit:
        return localizedText(
            u"The commit currently checked out, supplied by Tidewarden. It does not describe uncommitted changes.");
    case Field::commitDate:
        return localizedText(u"Date of HEAD's commit from Tidewarden, not the worktree's creation or last-use date.");
    case Field::changes:
        return localizedText(u"Tidewarden's staged, unstaged and untracked entry counts. Categories can overlap; untracked directories may count as one entry.");
    case Field::upstream:
        return localizedText(
            u"The configured upstream reported by Tidewarden. No upstream is inferred for detached HEAD.");
    case Field::retainingRef:
        return localizedText(u"Tidewarden's reference retaining this commit, when reported. This is not the worktree's active branch or proof it is on GitHub.");
    case Field::location:
        return localizedText(u"Configured folder name plus the worktree's relative path. No absolute path is sent to other devices.");
    case Field::facts:
        return localizedText(
            u"Dirty, locked and unmerged facts. Facts shared by every card remain in the column header.");
    case Field::reason:
        return localizedText(
            u"The scanner's classification and explanation, also available in the column tooltip.");
    }
    return {};
}

// Consulted through defaultPlacement, so it affects only fields without a stored entry. The other
// eight fields start hidden.
bool isVisibleByDefault(Field field)
{
    return field == Field::worktree || field == Field::branch || field == Field::size || field == Field::facts;
}

// Serves two paths: the default placement of a field never set, and a stored entry whose size
// reads as 0.
int defaultTextSizePoints(Field field)
{
    switch (field) {
    case Field::worktree: return 17;
    case Field::taskTitles: return 12;
    default: return 10;
    }
}

} // namespace velmora_worktree_card_field

namespace velmora_worktree_card_corner {

const QList<Corner>& allCases()
{
    static const QList<Corner> cases = allCasesIn(kCornerRows);
    return cases;
}

QString title(Corner corner)
{
    switch (corner) {
    case Corner::topLeft: return localizedText(u"Top left");
    case Corner::topRight: return localizedText(u"Top right");
    case Corner::center: return localizedText(u"Center");
    case Corner::bottomLeft: return localizedText(u"Bottom left");
    case Corner::bottomRight: return localizedText(u"Bottom right");
    }
    return {};
}

// The center counts as not trailing, like the two left corners.
bool isTrailing(Corner corner) { return corner == Corner::topRight || corner == Corner::bottomRight; }

} // namespace velmora_worktree_card_corner

namespace velmora_worktree_card_icon {

const QList<Icon>& allCases()
{
    static const QList<Icon> cases = allCasesIn(kIconRows);
    return cases;
}

QString title(Icon icon)
{
    switch (icon) {
    case Icon::automatic: return localizedText(u"Default");
    case Icon::none: return localizedText(u"None");
    case Icon::branch: return localizedText(u"Branch");
    case Icon::folder: return localizedText(u"Folder");
    case Icon::terminal: return localizedText(u"Terminal");
    case Icon::clock: return localizedText(u"Clock");
    case Icon::calendar: return localizedText(u"Calendar");
    case Icon::link: return localizedText(u"Link");
    case Icon::storage: return localizedText(u"Storage");
    case Icon::info: return localizedText(u"Info");
    }
    return {};
}

// Only the automatic icon looks at the field and at isDetached; a chosen icon gives the same
// symbol on any field. Automatic on the branch field gives "arrow.branch", or
// "arrow.triangle.branch" when detached, while folder on the commit field gives "folder".
std::optional<QString> symbolName(Icon icon, Field field, bool isDetached)
{
    const QString branchSymbol = QStringLiteral("arrow.triangle.branch");
    switch (icon) {
    case Icon::automatic:
        if (field == Field::worktree)
            return branchSymbol;
        if (field == Field::branch)
            return isDetached ? branchSymbol : QStringLiteral("arrow.branch");
        return std::nullopt;
    case Icon::none: return std::nullopt;
    case Icon::branch: return branchSymbol;
    case Icon::folder: return QStringLiteral("folder");
    case Icon::terminal: return QStringLiteral("terminal");
    case Icon::clock: return QStringLiteral("clock");
    case Icon::calendar: return QStringLiteral("calendar");
    case Icon::link: return QStringLiteral("link");
    // Symbol names are separate from the stored raw values: this icon is saved as "storage" but
    // drawn as "internaldrive".
    case Icon::storage: return QStringLiteral("internaldrive");
    case Icon::info: return QStringLiteral("info.circle");
    }
    return std::nullopt;
}

} // namespace velmora_worktree_card_icon

namespace velmora_worktree_card_size {

const QList<Size>& allCases()
{
    static const QList<Size> cases = allCasesIn(kSizeRows);
    return cases;
}

QString title(Size size)
{
    switch (size) {
    case Size::column: return localizedText(u"Standard");
    case Size::widgetSmall: return localizedText(u"Small widget");
    case Size::widgetWide: return localizedText(u"Wide widget");
    }
    return {};
}

QString shortTitle(Size size)
{
    switch (size) {
    case Size::column: return localizedText(u"Standard");
    case Size::widgetSmall: return localizedText(u"Small");
    case Size::widgetWide: return localizedText(u"Wide");
    }
    return {};
}

} // namespace velmora_worktree_card_size

// ---- VelmoraWorktreeCardLayout ----

Placement VelmoraWorktreeCardLayout::defaultPlacement(Field field)
{
    Placement p;
    p.isVisible = velmora_worktree_card_field::isVisibleByDefault(field);
    // Together with the default visibility this puts the worktree top left, the size top right,
    // and branch and facts bottom left; the other two corners start empty. Task titles are hidden
    // at first but already belong top left.
    switch (field) {
    case Field::worktree:
    case Field::taskTitles: p.corner = Corner::topLeft; break;
    case Field::size: p.corner = Corner::topRight; break;
    default: p.corner = Corner::bottomLeft; break;
    }
    p.showsBorder = false;
    p.textSizePoints = velmora_worktree_card_field::defaultTextSizePoints(field);
    p.icon = Icon::automatic;
    return p;
}

// Returns a copy and never adds an entry, so looking at a field does not change what is saved or
// how layouts compare.
Placement VelmoraWorktreeCardLayout::placement(Field field) const
{
    const auto it = fields.constFind(rawValue(field));
    return it != fields.cend() ? *it : defaultPlacement(field);
}

// Replaces the whole entry, so to change one property start from placement(), as decodeLayout does
// for borders. The size is stored as given. An entry equal to the default still counts as set and
// makes the layout differ from one without it.
void VelmoraWorktreeCardLayout::setPlacement(Field field, const Placement& placement)
{
    fields.insert(rawValue(field), placement);
}

// Walks all cases and not the stored map, which lacks fields never set and sorts by raw string.
// For an untouched layout, bottom left gives branch, then facts.
QList<Field> VelmoraWorktreeCardLayout::fieldsIn(Corner corner) const
{
    QList<Field> out;
    for (const Field field : velmora_worktree_card_field::allCases()) {
        const Placement p = placement(field);
        if (p.isVisible && p.corner == corner)
            out << field;
    }
    return out;
}

QString VelmoraWorktreeCardLayout::encodedString() const
{
    const json::CodingUserInfo userInfo;
    boost::json::object entries;
    // Writes the entries present, unknown keys included. Fields left at their default are absent
    // and so follow later changes to the defaults.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        entries[it.key().toStdString()] = encodePlacement(it.value(), userInfo);
    const boost::json::value document =
        json::ObjectEncoder(userInfo).putValue("fields", std::move(entries)).put("cardSize", cardSize).take();
    const auto written = json::write(document);
    return written ? QString::fromUtf8(*written) : QString();
}

// Text that does not parse and JSON of the wrong shape end alike: no entries and the column
// format, so every field shows its default. Only DecodingError is caught; other exceptions reach
// the caller.
VelmoraWorktreeCardLayout VelmoraWorktreeCardLayout::fromEncodedString(QStringView text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed)
        return {};
    try {
        return decodeLayout(json::Decoder(*parsed));
    } catch (const json::DecodingError&) {
        return {};
    }
}

} // namespace velmora
