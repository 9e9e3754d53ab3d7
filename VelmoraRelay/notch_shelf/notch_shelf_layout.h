#pragma once

// Where the notch shelf goes and what outline it has, as pure functions of a description of the
// screens: which screen it sits on, the two areas beside the notch at the top of that screen, the
// width of each wing, the shelf's frame and its outline. Screens here have no camera housing, so
// the areas are made up from the screen's frame and its available area and the notch between them
// has width 0: the shelf sits centred at the top.
//
// Rectangles are in Qt's global logical coordinates: origin at the top left of the virtual
// desktop, y growing downwards. The outline is in the shelf's own coordinates (origin top left).

#include "VelmoraRelay/model/velmora_content_state.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {

// The complication a wing shows, in the order the pickers list them.
enum class NotchShelfComplication { usageBudget, taskBeacons };
QString rawValue(NotchShelfComplication complication);
// None for any other text (exact match).
std::optional<NotchShelfComplication> notchShelfComplicationFromRawValue(QStringView text);
// "Usage budget", "Task beacons", in the application's language.
QString title(NotchShelfComplication complication);
const QList<NotchShelfComplication>& allNotchShelfComplications();

// One connected screen as the shelf sees it.
struct NotchShelfScreen {
    // Stable identifier of the screen (empty when it has none); the display choice stores it.
    QString id;
    QString name;
    QRectF frame;
    // The frame without panels and docks (the part of the top band a panel takes is above it).
    QRectF availableFrame;
    // Logical to device pixels.
    double devicePixelRatio = 1;
    // The areas beside a camera housing, when the screen has one (none here so far).
    std::optional<QRectF> topLeftArea;
    std::optional<QRectF> topRightArea;
    bool operator==(const NotchShelfScreen&) const = default;
};

struct NotchShelfLayout {
    // The shelf's frame in global logical coordinates.
    QRectF frame;
    double leftWingWidth = 0;
    double notchWidth = 0;
    double rightWingWidth = 0;
    bool operator==(const NotchShelfLayout&) const = default;
};

// The widths of the two measured texts, whole points.
struct NotchShelfTextMetrics {
    // "0" in the 16-point bold rounded font with tabular digits.
    double digitWidth = 0;
    // "%" in the 7-point bold rounded font.
    double percentWidth = 0;
};

namespace notch_shelf {

inline constexpr double kMinimumBandHeight = 24;
inline constexpr double kCornerRadius = 8;

// The screen the shelf goes on: the one with the chosen identifier, else the first with the areas
// beside a camera housing, else the first (the primary: callers list it first). None without screens.
std::optional<NotchShelfScreen> chosenScreen(const QList<NotchShelfScreen>& screens, const QString& selectedDisplayID);
// The areas beside the notch of the chosen screen; none without screens.
std::optional<std::pair<QRectF, QRectF>> notchAreas(const QList<NotchShelfScreen>& screens,
                                                    const QString& selectedDisplayID);
// The areas of one screen: its own areas beside a camera housing, or the halves of its top band,
// the band as high as the panel above its available area and never below 24 points.
std::pair<QRectF, QRectF> notchAreas(const NotchShelfScreen& screen);

// The measured metrics of this process (measured once, thread-safe).
const NotchShelfTextMetrics& textMetrics();
double wingWidth(NotchShelfComplication complication, bool threeDigitUsage, int countDigits,
                 const NotchShelfTextMetrics& metrics = textMetrics());
// Decimal digits of the beacon count of a state (1 for 0).
int beaconCountDigits(const VelmoraContentState& state, std::int64_t nowEpochSeconds);
// Whether the remaining weekly percentage of a used fraction, rounded, has three digits; false
// without a week window. A fraction that is not a number counts as two digits.
bool usageNeedsThreeDigits(const std::optional<double>& weekUsedFraction);

// The frame beside the notch, or none when a wing does not fit in its area, the areas overlap,
// the band is empty or a value is not a number.
std::optional<NotchShelfLayout> layout(const QRectF& leftArea, const QRectF& rightArea, double leftWingWidth,
                                       double rightWingWidth);

// The shelf's outline in a rectangle: the full width along the top edge, concave flares of the
// top radius into the body, straight sides and rounded lower corners.
QPainterPath outline(const QRectF& rect, double topCornerRadius = kCornerRadius,
                     double bottomCornerRadius = kCornerRadius);
// The same as SVG path data, for a QML shape to draw.
QString outlineSvg(const QRectF& rect, double topCornerRadius = kCornerRadius,
                   double bottomCornerRadius = kCornerRadius);
// The input mask of a shelf window of a size, in device-independent pixels: the pixels inside the
// outline, so that a click outside it reaches the window below.
QRegion inputMask(const QSizeF& size);

} // namespace notch_shelf

} // namespace velmora
