#pragma once

// What the reset charts draw, as plain values: the layout functions turn their inputs into a
// `ResetDrawing` and the drawing item only paints it. Tests read the same list the screen shows.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

class QPainter;

namespace velmora {

// The measured box of one line of text: its advance width and the distances from its baseline to
// its top and its bottom.
struct ResetTextMetrics {
    double width = 0;
    double ascent = 0;
    double descent = 0;

    double height() const { return ascent + descent; }
};

// Font weights as QFont numbers (400 regular, 500 medium, 600 semibold, 700 bold).
inline constexpr int kResetRegular = 400;
inline constexpr int kResetMedium = 500;
inline constexpr int kResetSemibold = 600;
inline constexpr int kResetBold = 700;

// Measures a text at a point size and weight. The real one reads the desktop's UI font with
// QFontMetricsF; tests give a fixed-width one so that layouts are exact.
using ResetTextMeasure = std::function<ResetTextMetrics(const QString& text, double pointSize, int weight)>;
ResetTextMeasure systemResetTextMeasure();
// The desktop's UI font at a pixel size and weight: what the real measurer and the painter use.
QFont resetFont(double pointSize, int weight);

struct ResetStroke {
    QPainterPath path;
    QColor color;
    double width = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    // On and off lengths in points; empty for a solid line.
    QList<double> dash;

    bool operator==(const ResetStroke&) const = default;
};

struct ResetFill {
    QPainterPath path;
    QColor color;

    bool operator==(const ResetFill&) const = default;
};

// One line of text whose left end sits at `origin.x()` and whose baseline lies at `origin.y()`.
struct ResetText {
    QString text;
    QPointF origin;
    double pointSize = 11;
    int weight = kResetRegular;
    QColor color;

    bool operator==(const ResetText&) const = default;
};

struct ResetDrawCommand {
    std::variant<ResetStroke, ResetFill, ResetText> shape;
    // Painted inside this rectangle only; none paints unclipped.
    std::optional<QRectF> clip;
    // Moved by this offset before it is painted.
    QPointF offset;

    bool operator==(const ResetDrawCommand&) const = default;
};

struct ResetDrawing {
    QList<ResetDrawCommand> commands;

    void stroke(ResetStroke stroke, std::optional<QRectF> clip = std::nullopt, QPointF offset = {});
    void fill(ResetFill fill, std::optional<QRectF> clip = std::nullopt, QPointF offset = {});
    void text(ResetText text, QPointF offset = {});

    // The commands of one kind, in drawing order (for tests and for counting).
    template <class T>
    QList<T> all() const
    {
        QList<T> found;
        for (const auto& command : commands)
            if (const auto* shape = std::get_if<T>(&command.shape))
                found.append(*shape);
        return found;
    }
    // The text commands whose text is `text`.
    QList<ResetText> texts(const QString& text) const;

    // The same commands in the same order: the same picture.
    bool operator==(const ResetDrawing&) const = default;
};

// Paints every command in order with antialiasing.
void paintResetDrawing(QPainter& painter, const ResetDrawing& drawing);
// The same picture painted in bands of device rows (velmora_banded_painting.h) over `area`, in
// the painter's coordinates: each band paints the commands that reach into it, in order, so the
// painting thread hands no fill to Qt's thread pool.
void paintResetDrawingInBands(QPainter& painter, const ResetDrawing& drawing, const QRectF& area);

} // namespace velmora
