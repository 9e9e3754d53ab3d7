/*
 * Turns one stored preferences record into ready-made maps for the card and its two device
 * drawings, and writes edits back to that record. Every edit goes through change(), which reads
 * the record, alters it, stores it and calls rebuild(). Changes of suffix, width, store or preview
 * content end in rebuild() too, the one place that fills m_section, m_devices and m_sideBySide. It
 * hands the record to the owned preview model before drawing, because the device pills are laid
 * out from the pieces that model returns.
 */
#include "VelmoraRelay/island/velmora_duo_island_settings_model.h"

#include "VelmoraRelay/island/velmora_island_preview_model.h"
#include "VelmoraRelay/island/velmora_island_settings_surfaces.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/view_kit/velmora_palette.h"
#include "VelmoraRelay/platform/defaults_store.h"

#include <algorithm>

namespace velmora {

namespace {

using C = VelmoraIslandPreferences::Complication;
using Side = VelmoraIslandPreferences::Side;

// The two devices' fixed geometry, in points.
struct DeviceGeometry {
    double width, height;
    double contentWidth, contentHeight;
    double bezelLeftRadius, bezelRightRadius;
    double screenLeftRadius, screenRightRadius;
    double clipLeftRadius, clipRightRadius;
    // Measured from the device's centre, not from its left edge; deviceMap() adds half the width.
    double sideButtonX;
};

// The values are positional and all doubles, so reordering the fields of DeviceGeometry would
// shift them without a compile error. The last value is half the width, here and in kInner.
constexpr DeviceGeometry kOuter{178.48047538200342, 250, 163.8240938953274, 238.3535100022145, 7, 23, 5, 21, 4, 18,
                                89.24023769100171};
constexpr DeviceGeometry kInner{349.3208828522921, 250, 334.71196746555063, 235.42661981284797, 23, 23, 21, 21, 18, 18,
                                174.66044142614604};
// Device maps stay at full size and carry this factor along; the fit test in rebuild() uses it
// too, so both agree on the size shown.
constexpr double kColumnScale = 0.6;
constexpr double kPillWidth = 31;
constexpr double kIslandWidth = 35;
constexpr double kIslandHeight = 207;
constexpr double kDevicesSpacing = 24;

QColor grey(double white) { return srgbColor(white, white, white); }

// A piece of the compact island moved into the vertical pill: centred across, `y` down.
QVariantMap pillPiece(QVariantMap piece, double y)
{
    // A 21-point piece gets x 5. A missing width reads as 0 and gives 15.5. The map is taken by
    // value, so the caller's piece keeps its own coordinates.
    const double width = piece.value(QStringLiteral("width")).toDouble();
    piece[QStringLiteral("x")] = (kPillWidth - width) / 2;
    piece[QStringLiteral("y")] = y;
    return piece;
}

} // namespace

// The preview model is a child of this object, so Qt deletes it with its parent. It must exist
// before setDefaults() runs, since that ends in rebuild(), which uses it.
VelmoraDuoIslandSettingsModel::VelmoraDuoIslandSettingsModel(std::shared_ptr<DefaultsStore> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_previews(new VelmoraIslandPreviewModel(this))
{
    // The page's own timeline redraws these previews; this model keeps no timer of its own.
    m_previews->setTimelineActive(false);
    m_previews->setPlacement(QStringLiteral("dynamicIsland"));
    // Connected after the two setters above, so a change they signal cannot reach rebuild() while
    // m_defaults may still be null.
    connect(m_previews, &VelmoraIslandPreviewModel::changed, this, &VelmoraDuoIslandSettingsModel::rebuild);
    // Passing the member to its own setter replaces a null store with the standard one, subscribes
    // to it and does the first rebuild.
    setDefaults(m_defaults);
}

void VelmoraDuoIslandSettingsModel::setDefaults(std::shared_ptr<DefaultsStore> defaults)
{
    // Drops the old store's subscription; otherwise its writes would keep triggering rebuilds
    // here, and setting the same store twice would run the handler twice.
    if (m_defaults)
        disconnect(m_defaults.get(), nullptr, this, nullptr);
    m_defaults = defaults ? std::move(defaults) : DefaultsStore::standard();
    // The key is worked out when the signal arrives, so a later setStorageSuffix() needs no new
    // connection. Writes under other keys are ignored.
    connect(m_defaults.get(), &DefaultsStore::changed, this, [this](const QString& key) {
        if (key == storageKey(m_suffix))
            rebuild();
    });
    rebuild();
}

VelmoraDuoIslandSettingsModel::~VelmoraDuoIslandSettingsModel() = default;

// Reading, writing and the change filter all build their key here, so they cannot drift apart. The
// suffix "local" gives "duo-island-preview-preferences.local".
QString VelmoraDuoIslandSettingsModel::storageKey(const QString& suffix)
{
    return QStringLiteral("duo-island-preview-preferences.") + suffix;
}

// Sets just the two elements; the other fields keep the values a new record starts with.
VelmoraIslandPreferences VelmoraDuoIslandSettingsModel::firstUseRecord()
{
    VelmoraIslandPreferences record;
    record.left = C::usageGlyph;
    record.right = C::agentCount;
    return record;
}

QObject* VelmoraDuoIslandSettingsModel::previews() const { return m_previews; }

void VelmoraDuoIslandSettingsModel::setStorageSuffix(const QString& suffix)
{
    if (suffix == m_suffix)
        return;
    m_suffix = suffix;
    rebuild();
}

// Does not rebuild directly: the card follows when the preview model signals changed.
void VelmoraDuoIslandSettingsModel::setContentState(const VelmoraContentState& state, VelmoraVariant variant)
{
    m_previews->setContentState(state);
    m_previews->setVariant(variant);
}

void VelmoraDuoIslandSettingsModel::setAvailableWidth(double width)
{
    // An unchanged width ends here, so a view that reports its width repeatedly causes no needless
    // changed() signals.
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    rebuild();
}

// Nothing is cached, so a value written to the store by other code is picked up on the next call.
VelmoraIslandPreferences VelmoraDuoIslandSettingsModel::record() const
{
    const std::optional<QString> stored = m_defaults->string(storageKey(m_suffix));
    return stored ? VelmoraIslandPreferences::fromJsonString(*stored) : firstUseRecord();
}

// Starts from the stored record, not from what is shown, so one field can change without losing
// the others. While the key is absent, the first edit stores the whole first-use record with that
// edit applied.
void VelmoraDuoIslandSettingsModel::change(const std::function<void(VelmoraIslandPreferences&)>& edit)
{
    VelmoraIslandPreferences current = record();
    edit(current);
    (void)m_defaults->set(storageKey(m_suffix), current.jsonString());
    // Reads the store again, so the card shows what was kept there rather than the edited copy.
    rebuild();
}

void VelmoraDuoIslandSettingsModel::setIslandEnabled(bool enabled)
{
    change([enabled](VelmoraIslandPreferences& p) { p.dynamicIslandEnabled = enabled; });
}

void VelmoraDuoIslandSettingsModel::choosePrimary(int index)
{
    // The index counts in the order of allComplications(). One outside the list, such as -1 for no
    // selection, changes nothing and writes nothing.
    const auto& all = VelmoraIslandPreferences::allComplications();
    if (index >= 0 && index < all.size())
        change([&](VelmoraIslandPreferences& p) { p.setSelection(all[index], Side::left); });
}

void VelmoraDuoIslandSettingsModel::chooseSecondary(int index)
{
    const auto& all = VelmoraIslandPreferences::allComplications();
    if (index >= 0 && index < all.size())
        change([&](VelmoraIslandPreferences& p) { p.setSelection(all[index], Side::right); });
}

void VelmoraDuoIslandSettingsModel::chooseExpanded(int index)
{
    // The index refers to the same expandedSurfaces() list that rebuild() offers as
    // expandedOptions; the two must stay in step or a choice would store a different surface.
    const auto surface = velmora_island_settings::surfaceOption(velmora_island_settings::expandedSurfaces(), index);
    change([&](VelmoraIslandPreferences& p) { p.expanded = surface; });
}

// Works from its arguments alone, so it can be called without a model. Positions are in unscaled
// points, and compactPieces supplies the "left" and "right" maps for the pill.
QVariantMap VelmoraDuoIslandSettingsModel::deviceMap(const VelmoraIslandPreferences& record, bool isInner,
                                                     const QVariantMap& compactPieces)
{
    const DeviceGeometry& g = isInner ? kInner : kOuter;
    const QString title = isInner ? QStringLiteral("Inner display") : QStringLiteral("Outer display");
    QVariantMap m;
    m[QStringLiteral("objectName")] = isInner ? QStringLiteral("duoInnerDevice") : QStringLiteral("duoOuterDevice");
    m[QStringLiteral("title")] = title;
    m[QStringLiteral("accessibleName")] =
        localizedFormat(u"%@, illustrative vertical Dynamic Island preview", {FormatArgument(title)});
    m[QStringLiteral("width")] = g.width;
    m[QStringLiteral("height")] = g.height;
    m[QStringLiteral("scale")] = kColumnScale;
    // The space the scaled drawing takes in the layout: the outer device's 178.48 by 250 becomes
    // about 107.1 by 150.
    m[QStringLiteral("columnWidth")] = g.width * kColumnScale;
    m[QStringLiteral("columnHeight")] = g.height * kColumnScale;
    // Rounded shapes take the larger corner radius of each pair.
    m[QStringLiteral("bezelRadius")] = std::max(g.bezelLeftRadius, g.bezelRightRadius);
    m[QStringLiteral("bezelStops")] = QVariantList{srgbColor(1, 1, 1, 0.85), grey(0.2), grey(0.65), grey(0.15)};
    // The outer device's pair is 5 and 21, so all its screen corners become 21; the inner device's
    // pairs are equal.
    m[QStringLiteral("screenRadius")] = std::max(g.screenLeftRadius, g.screenRightRadius);
    m[QStringLiteral("screenInset")] = 2;
    m[QStringLiteral("screenColor")] = QColor(Qt::black);
    // Centres the content in the body, leaving about 7.3 points on each side of the outer device.
    m[QStringLiteral("contentX")] = (g.width - g.contentWidth) / 2;
    m[QStringLiteral("contentY")] = (g.height - g.contentHeight) / 2;
    m[QStringLiteral("contentWidth")] = g.contentWidth;
    m[QStringLiteral("contentHeight")] = g.contentHeight;
    m[QStringLiteral("clipRadius")] = std::max(g.clipLeftRadius, g.clipRightRadius);
    m[QStringLiteral("wallpaperTop")] = srgbColor(0.48, 0.66, 0.75);
    m[QStringLiteral("wallpaperBottom")] = srgbColor(0.78, 0.79, 0.72);
    // The two hills, moved from the content's top-leading corner.
    const auto hill = [&](double w, double h, double dx, double dy, QColor colour) {
        return QVariantMap{{QStringLiteral("x"), dx},
                           {QStringLiteral("y"), dy},
                           {QStringLiteral("width"), w},
                           {QStringLiteral("height"), h},
                           {QStringLiteral("color"), colour}};
    };
    // The first hill spans x -70 to 310 and reaches down to y 329, well past the content's height
    // of about 238, so it relies on being clipped to the content.
    m[QStringLiteral("hills")] = QVariantList{hill(380, 155, -70, 174, srgbColor(0.46, 0.44, 0.36, 0.55)),
                                              hill(280, 100, 85, 195, srgbColor(0.64, 0.60, 0.48, 0.60))};
    // The sample card.
    m[QStringLiteral("cardX")] = 16;
    m[QStringLiteral("cardY")] = 57;
    // The card ends 56 points before the content's right edge and the island starts 45 before it,
    // which leaves a gap of 11.
    m[QStringLiteral("cardWidth")] = g.contentWidth - 72;
    m[QStringLiteral("cardTitle")] = QStringLiteral("Velmora");
    m[QStringLiteral("cardHeading")] = localizedText(u"Agents");
    m[QStringLiteral("cardFill")] = srgbColor(0, 0, 0, 0.78);
    m[QStringLiteral("foreground")] = VelmoraSystemColor::white();
    QVariantList rows;
    // The outer device gets about 54.8, so its bars are 54.8, 48.8 and 42.8; the inner one hits
    // the cap and gets 80, 74 and 68.
    const double longest = std::min(g.contentWidth - 109, 80.0);
    for (int i = 0; i < 3; ++i) {
        rows.append(QVariantMap{{QStringLiteral("dotColor"), i == 0 ? VelmoraSystemColor::cyan() : VelmoraSystemColor::green()},
                                {QStringLiteral("barWidth"), longest - 6 * i},
                                {QStringLiteral("barColor"), srgbColor(1, 1, 1, 0.35)}});
    }
    m[QStringLiteral("rows")] = rows;
    // The camera: a hole in the inner screen, inside the island on the outer one.
    m[QStringLiteral("showsScreenHole")] = isInner;
    // Hole and camera values are filled in for both devices; the two opposite shows flags decide
    // which one is drawn.
    m[QStringLiteral("holeX")] = 0.68 * g.contentWidth;
    m[QStringLiteral("holeY")] = 23;
    m[QStringLiteral("holeColor")] = srgbColor(1, 1, 1, 0.07);
    m[QStringLiteral("holeBorder")] = srgbColor(0, 0, 0, 0.035);
    m[QStringLiteral("showsIslandCamera")] = !isInner;
    m[QStringLiteral("cameraColor")] = QColor(Qt::black);
    m[QStringLiteral("lensColor")] = srgbColor(0.06, 0.09, 0.15);
    m[QStringLiteral("glintColor")] = srgbColor(0, 0.478, 1, 0.30);
    // The vertical island along the right edge.
    m[QStringLiteral("islandX")] = g.contentWidth - 45;
    m[QStringLiteral("islandY")] = 14;
    m[QStringLiteral("islandWidth")] = kIslandWidth;
    m[QStringLiteral("islandHeight")] = kIslandHeight;
    m[QStringLiteral("time")] = QStringLiteral("9:41");
    m[QStringLiteral("ringColor")] = VelmoraSystemColor::white();
    m[QStringLiteral("ringRadius")] = 12.5;
    m[QStringLiteral("chevronColor")] = srgbColor(1, 1, 1, 0.20);
    m[QStringLiteral("chevron")] = QStringLiteral("\u2039");
    m[QStringLiteral("clearColor")] = QColor(Qt::transparent);
    // The complication pill: the left element above the right one, hidden but keeping its place
    // while the island shows no compact content.
    const QVariantMap left = compactPieces.value(QStringLiteral("left")).toMap();
    const QVariantMap right = compactPieces.value(QStringLiteral("right")).toMap();
    const double leftHeight = left.value(QStringLiteral("height")).toDouble();
    const double rightHeight = right.value(QStringLiteral("height")).toDouble();
    m[QStringLiteral("pillWidth")] = kPillWidth;
    // Padding of 10 above, between and below the pieces: heights 20 and 12 give 62, with the right
    // piece at y 40. A missing piece counts as height 0, so an empty pill is 30 tall.
    m[QStringLiteral("pillHeight")] = 10 + leftHeight + 10 + rightHeight + 10;
    m[QStringLiteral("pillLeft")] = pillPiece(left, 10);
    m[QStringLiteral("pillRight")] = pillPiece(right, 10 + leftHeight + 10);
    m[QStringLiteral("pillOpacity")] = record.showsCompactContent() ? 1.0 : 0.0;
    // The spacer pushes the chevron to the island's bottom: what the camera, time, ring and pill
    // leave of its height, less the five gaps of 9.
    const double above = (isInner ? 0.0 : 23.0 + 9) + 14 + 9 + 27 + 9 + (10 + leftHeight + 10 + rightHeight + 10) + 9;
    // With pieces of 20 and 12, the inner device has 130 above and a spacer of 39; the outer one,
    // 32 more for the camera, gets 7. Taller pieces stop at 0 instead of giving a negative height.
    m[QStringLiteral("chevronSpacer")] = std::max(0.0, kIslandHeight - above - 29 - 9);
    m[QStringLiteral("buttonColor")] = grey(0.65);
    m[QStringLiteral("sideButtonColor")] = grey(0.5);
    // Half the width plus the offset is the right edge, so the button starts 1 point inside it.
    m[QStringLiteral("sideButtonX")] = g.width / 2 + g.sideButtonX - 1;
    m[QStringLiteral("sideButtonY")] = g.height / 2 + 36 - 20;
    // Each x is a left edge: an offset from the device's middle less half the button's width. On
    // the outer device they come to about 5.7 and 53.2.
    m[QStringLiteral("topButtons")] = QVariantList{
        QVariantMap{{QStringLiteral("x"), g.width / 2 - 64 - 19.5}, {QStringLiteral("width"), 39.0}},
        QVariantMap{{QStringLiteral("x"), g.width / 2 - 22 - 14}, {QStringLiteral("width"), 28.0}}};
    // Comes to -1 for a height of 250, so the buttons stick out 1 point above the body.
    m[QStringLiteral("topButtonY")] = g.height / 2 - 125 - 1;
    return m;
}

void VelmoraDuoIslandSettingsModel::rebuild()
{
    const VelmoraIslandPreferences current = record();
    // Remembered before the call, so if setPreferences() signals changed at once, the nested
    // rebuild() skips this block instead of recursing. The optional starts empty, so the first
    // record is always passed on.
    if (m_shownPreferences != current) {
        m_shownPreferences = current;
        m_previews->setPreferences(current);
    }
    const QStringList complications = velmora_island_settings::complicationTitles();
    const auto surfaces = velmora_island_settings::expandedSurfaces();
    const bool on = current.dynamicIslandEnabled;
    QVariantMap s;
    s[QStringLiteral("title")] = QStringLiteral("iPhone Duo");
    s[QStringLiteral("toggleText")] = localizedText(u"Show Dynamic Island");
    s[QStringLiteral("toggleChecked")] = on;
    s[QStringLiteral("minimizedText")] = localizedText(u"Minimized");
    s[QStringLiteral("expandedText")] = localizedText(u"Expanded");
    s[QStringLiteral("primaryTitle")] = QStringLiteral("Primary element");
    s[QStringLiteral("secondaryTitle")] = QStringLiteral("Secondary element");
    s[QStringLiteral("complications")] = complications;
    s[QStringLiteral("primaryIndex")] = velmora_island_settings::complicationIndex(current.left);
    s[QStringLiteral("secondaryIndex")] = velmora_island_settings::complicationIndex(current.right);
    s[QStringLiteral("pickersEnabled")] = on;
    s[QStringLiteral("expandedWidgetText")] = localizedText(u"Expanded widget");
    s[QStringLiteral("expandedOptions")] = velmora_island_settings::surfaceOptionTitles(surfaces);
    s[QStringLiteral("expandedIndex")] = velmora_island_settings::surfaceOptionIndex(surfaces, current.expanded);
    s[QStringLiteral("expandedPickerEnabled")] = on;
    // The same test hides the pill entirely in deviceMap(); here the preview is just dimmed.
    s[QStringLiteral("expandedPreviewOpacity")] = current.showsCompactContent() ? 1.0 : 0.4;
    s[QStringLiteral("expandedPreviewLabel")] = localizedText(u"Illustrative Duo expanded widget preview");
    s[QStringLiteral("expandedPreviewWidth")] = std::min(400.0, m_availableWidth);
    s[QStringLiteral("expandedPreviewMinimumHeight")] = 154;
    s[QStringLiteral("expandedPreviewPadding")] = 16;
    s[QStringLiteral("expandedPreviewRadius")] = 24;
    s[QStringLiteral("expandedPreviewFill")] = QColor(Qt::black);
    m_section = s;
    // Must come after setPreferences() above, or the pills would show pieces for the previous
    // record.
    const QVariantMap compact = m_previews->compact();
    m_devices = QVariantList{deviceMap(current, false, compact), deviceMap(current, true, compact)};
    // The devices need about 107.1 + 24 + 209.6 = 340.7 points, so the initial width of 592 puts
    // them side by side. The spacing and column count below depend on this result.
    m_sideBySide = kOuter.width * kColumnScale + kDevicesSpacing + kInner.width * kColumnScale <= m_availableWidth;
    m_section[QStringLiteral("devicesSpacing")] = m_sideBySide ? kDevicesSpacing : 16.0;
    m_section[QStringLiteral("deviceColumns")] = m_sideBySide ? 2 : 1;
    const double surfaceHeight = m_previews->expanded().value(QStringLiteral("surfaceHeight")).toDouble();
    // Adds the padding of 16 above and below. A surface of 140 gives 172; one up to 122, or a
    // missing height, gives the minimum of 154.
    m_section[QStringLiteral("expandedPreviewFrameHeight")] = std::max(154.0, surfaceHeight + 2 * 16);
    // Signalled last, so readers of section, devices and devicesSideBySide get values from the
    // same rebuild.
    emit changed();
}

} // namespace velmora

#include "moc_velmora_duo_island_settings_model.cpp"
