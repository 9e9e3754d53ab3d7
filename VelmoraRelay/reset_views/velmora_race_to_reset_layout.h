#pragma once

// The race-to-reset card laid out for its size: which blocks it shows, every text and size, and
// the track (used capsule, buffer hatching, finish line, expiry and now markers) as a drawing.
// Pure: the view model feeds it the card state, the size, the zone and the colours.

#include "VelmoraRelay/reset/codex_race_to_reset.h"
#include "VelmoraRelay/reset_views/reset_drawing.h"
#include "VelmoraRelay/view_kit/velmora_text_line.h"
#include "VelmoraRelay/widgets/velmora_home_widget_size.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace velmora {

struct RaceToResetColors {
    QColor expiry;
    QColor usage;
    QColor fill;
    QColor pace;
};

// The three colours besides the expiry colour, from the stored widget colour preferences.
RaceToResetColors raceToResetColors(const QColor& expiryColor);

struct RaceTrackInput {
    CodexRaceToReset::Plan plan;
    double width = 0;
    bool compact = false;
    RaceToResetColors colors;
    // The labels over the track and their measurer; without one the labels are placed by the
    // track alone, at their own size.
    QString nowCaption;
    QString expiresCaption;
    ResetTextMeasure measure;
};

struct RaceTrack {
    double height = 0;   // of the capsule
    double top = 0;      // of the capsule inside the track area
    double nowFraction = 0;
    double targetFraction = 0;
    double nowX = 0;
    double targetX = 0;
    QRectF background;
    QRectF used;
    QRectF hatchClip;
    // The hatch strokes before clipping, left to right.
    QList<QLineF> hatchLines;
    QRectF finishLine;
    QLineF expiryLine;
    QRectF nowMarker;
    QRectF nowDot;
    // Left edges of the start label (width `startLabelWidth`) and of "Now"; "Expires" is
    // right-aligned on the track's width.
    double startLabelWidth = 0;
    double startLabelY = -7;
    double nowLabelX = 0;
    double labelPointSize = 11;
    // The size "Now" is drawn at: the label size, or less where it would otherwise reach
    // "Expires".
    double nowLabelPointSize = 11;
    double startLabelSpacing = 1;
    bool showsBottomRow = false;
    double bottomRowY = 0;
    ResetDrawing drawing;
};

RaceTrack layoutRaceTrack(const RaceTrackInput& input);

struct RaceToResetCardInput {
    CodexRaceToReset state;
    double width = 0;
    double height = 0;
    VelmoraHomeWidgetSize size = VelmoraHomeWidgetSize::large;
    QLocale locale;
    QTimeZone timeZone;
    RaceToResetColors colors;
    // Without a measurer the start label's texts keep the label size.
    ResetTextMeasure measure;
    // The height of the header row and the line heights of the card's texts as the view sets
    // them; with both, a compact card whose rows are taller than its height (the taller lines of
    // Thai) narrows its gaps and then lets its countdown give way, so that it ends inside its
    // height.
    std::function<double(const QString& title, double pointSize)> headerHeight;
    VelmoraLineHeight lineHeight;
};

struct RaceToResetCard {
    bool compactHeight = false;
    bool narrow = false;
    bool hasPlan = false;
    double spacing = 8;
    QString title;
    double headerSize = 13;
    QString accessibilityLabel;

    // Without a plan.
    double flagSize = 30;
    QString headline;
    double headlineSize = 22;
    QString detail;
    double detailSize = 13;
    bool showsDetail = true;

    // With a plan.
    QString countdown;
    double countdownSize = 48;
    // The least size the countdown shrinks to in its width: 60 % of its own size.
    double countdownMinimumSize = 28.8;
    QString countdownCaption;
    double countdownCaptionSize = 13;
    double trackAreaHeight = 54;
    QString percentLeft;
    double percentLeftSize = 24;
    QString leftSuffix;
    double leftSuffixSize = 13;
    QString statusLine;
    double statusSize = 17;
    bool showsGuidance = true;
    QString guidance;
    QString finishBy;
    QColor finishByColor;
    QString startCaption;
    QString startDate;
    // The start label's two lines, each one line in the start frame at the label size or a little
    // less in a wider text.
    double startCaptionPointSize = 11;
    double startDatePointSize = 11;
    // The lines they are set on: their own, but no taller than 1.2 times the label size (the Thai
    // and Chinese fonts' taller lines would set the date over the track).
    double startCaptionLineHeight = 13;
    double startDateLineHeight = 13;
    QString nowCaption;
    QString expiresCaption;
    QString usedText;
    QString timeText;
    QString bufferText;
    RaceTrack track;
};

RaceToResetCard layoutRaceToResetCard(const RaceToResetCardInput& input);

} // namespace velmora
