#pragma once

// The per-device arrangement of the worktree cards: which field shows in which region of a card,
// how large, with or without a border and with which icon, and the card format. Stored as JSON text
// in the defaults and read tolerantly.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace velmora {

// A fact a worktree card can show. Declaration order is the order of all cases and of a region.
enum class VelmoraWorktreeCardField {
    worktree,
    branch,
    size,
    taskTitles,
    commit,
    commitDate,
    changes,
    upstream,
    retainingRef,
    location,
    facts,
    reason,
};

enum class VelmoraWorktreeCardCorner { topLeft, topRight, center, bottomLeft, bottomRight };

enum class VelmoraWorktreeCardIcon { automatic, none, branch, folder, terminal, clock, calendar, link, storage, info };

enum class VelmoraWorktreeCardSize { column, widgetSmall, widgetWide };

// Raw values are the case names; exact, case-sensitive.
QString rawValue(VelmoraWorktreeCardField value);
QString rawValue(VelmoraWorktreeCardCorner value);
QString rawValue(VelmoraWorktreeCardIcon value);
QString rawValue(VelmoraWorktreeCardSize value);
std::optional<VelmoraWorktreeCardField> fromRawValue(std::type_identity<VelmoraWorktreeCardField>, QStringView text);
std::optional<VelmoraWorktreeCardCorner> fromRawValue(std::type_identity<VelmoraWorktreeCardCorner>, QStringView text);
std::optional<VelmoraWorktreeCardIcon> fromRawValue(std::type_identity<VelmoraWorktreeCardIcon>, QStringView text);
std::optional<VelmoraWorktreeCardSize> fromRawValue(std::type_identity<VelmoraWorktreeCardSize>, QStringView text);
size_t qHash(VelmoraWorktreeCardField value, size_t seed = 0) noexcept;

namespace velmora_worktree_card_field {
const QList<VelmoraWorktreeCardField>& allCases();
std::optional<VelmoraWorktreeCardField> fromRawValue(QStringView text);
// Localized title ("Worktree path", ...) and explanation of the field.
QString title(VelmoraWorktreeCardField field);
QString explanation(VelmoraWorktreeCardField field);
// Worktree, branch, size and facts.
bool isVisibleByDefault(VelmoraWorktreeCardField field);
// 17 points for the worktree, 12 for the task titles, 10 for every other field.
int defaultTextSizePoints(VelmoraWorktreeCardField field);
} // namespace velmora_worktree_card_field

namespace velmora_worktree_card_corner {
const QList<VelmoraWorktreeCardCorner>& allCases();
// Localized "Top left", "Top right", "Center", "Bottom left", "Bottom right".
QString title(VelmoraWorktreeCardCorner corner);
// Top right and bottom right.
bool isTrailing(VelmoraWorktreeCardCorner corner);
} // namespace velmora_worktree_card_corner

namespace velmora_worktree_card_icon {
const QList<VelmoraWorktreeCardIcon>& allCases();
// Localized "Default", "None", "Branch", ...
QString title(VelmoraWorktreeCardIcon icon);
// The symbol drawn beside a field's value, none for no icon. The automatic icon is the branch
// symbol on the worktree field, "arrow.branch" on the branch field of a worktree on a branch (the
// branch symbol when its HEAD is detached) and nothing on the other fields.
std::optional<QString> symbolName(VelmoraWorktreeCardIcon icon, VelmoraWorktreeCardField field, bool isDetached);
} // namespace velmora_worktree_card_icon

namespace velmora_worktree_card_size {
const QList<VelmoraWorktreeCardSize>& allCases();
// Localized "Standard", "Small widget", "Wide widget"; short: "Standard", "Small", "Wide".
QString title(VelmoraWorktreeCardSize size);
QString shortTitle(VelmoraWorktreeCardSize size);
} // namespace velmora_worktree_card_size

struct VelmoraWorktreeCardLayout {
    struct Placement {
        bool isVisible = true;
        VelmoraWorktreeCardCorner corner = VelmoraWorktreeCardCorner::bottomLeft;
        bool showsBorder = false;
        int textSizePoints = 10;
        VelmoraWorktreeCardIcon icon = VelmoraWorktreeCardIcon::automatic;

        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // The placements the user has set, under the fields' raw strings. Entries under other keys are
    // kept and written back but never used.
    QMap<QString, Placement> fields;
    VelmoraWorktreeCardSize cardSize = VelmoraWorktreeCardSize::column;

    static constexpr int minTextSizePoints = 8;
    static constexpr int maxTextSizePoints = 48;

    // The placement a field has when the user never set one.
    static Placement defaultPlacement(VelmoraWorktreeCardField field);

    // The stored placement of the field, else its default.
    Placement placement(VelmoraWorktreeCardField field) const;
    // Stores a complete placement for the field.
    void setPlacement(VelmoraWorktreeCardField field, const Placement& placement);
    // The visible fields of a region, in field order.
    QList<VelmoraWorktreeCardField> fieldsIn(VelmoraWorktreeCardCorner corner) const;

    // Compact JSON: {"fields": {raw: {"isVisible", "corner", "showsBorder", "textSize", "icon"}},
    // "cardSize"}; the empty text when it cannot be written.
    QString encodedString() const;
    // The layout of a stored text; the empty layout for a text that does not read. Text sizes of
    // fields are normalised (0 becomes the field's default, others are clamped to 8 ... 48), sizes
    // stored as "small", "medium" or "large" read as 10, 12 and 17, and the old
    // "showsElementBorders" switch gives every field an entry with a border.
    static VelmoraWorktreeCardLayout fromEncodedString(QStringView text);

    friend bool operator==(const VelmoraWorktreeCardLayout&, const VelmoraWorktreeCardLayout&) = default;
};

} // namespace velmora
