#include "support/text_fit_check.h"

#include "VelmoraRelay/model/velmora_text_fit.h"
#include "VelmoraRelay/platform/colour_contrast.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJSValue>
#include <QMetaObject>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace velmora::testing {

namespace {

bool isText(const QObject* object)
{
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), "QQuickText") == 0)
            return true;
    }
    return false;
}

void collect(QQuickItem* item, QList<QQuickItem*>& found)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (isText(item) && !item->property("text").toString().isEmpty() && item->width() > 0)
        found << item;
    for (QQuickItem* child : item->childItems())
        collect(child, found);
}

QString describe(QQuickItem* text)
{
    QString name = text->objectName();
    for (QQuickItem* up = text->parentItem(); name.isEmpty() && up; up = up->parentItem())
        if (!up->objectName().isEmpty())
            name = QStringLiteral("in ") + up->objectName();
    return QStringLiteral("\"%1\" (%2)").arg(text->property("text").toString(), name.isEmpty() ? QStringLiteral("unnamed") : name);
}

// Qt's alignment flags as QML gives them.
constexpr int kAlignRight = 0x2;
constexpr int kAlignHCenter = 0x4;
constexpr int kAlignBottom = 0x40;
constexpr int kAlignVCenter = 0x80;

} // namespace

QList<QQuickItem*> visibleTexts(QQuickItem* root)
{
    QList<QQuickItem*> found;
    if (root)
        collect(root, found);
    return found;
}

QRectF paintedTextRect(QQuickItem* text, QQuickItem* container)
{
    double w = text->property("contentWidth").toDouble();
    double h = text->property("contentHeight").toDouble();
    if (text->clip()) {
        w = std::min(w, text->width());
        h = std::min(h, text->height());
    }
    const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
    const int vertical = text->property("verticalAlignment").toInt();
    double x = 0;
    if (horizontal & kAlignRight)
        x = text->width() - w;
    else if (horizontal & kAlignHCenter)
        x = (text->width() - w) / 2;
    double y = 0;
    if (vertical & kAlignBottom)
        y = text->height() - h;
    else if (vertical & kAlignVCenter)
        y = (text->height() - h) / 2;
    const QRectF local(x, y, w, h);
    return container ? text->mapRectToItem(container, local) : local;
}

QStringList textsOutside(QQuickItem* container)
{
    QStringList faults;
    if (!container)
        return {QStringLiteral("no container")};
    const QRectF bounds = QRectF(0, 0, container->width(), container->height()).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (QQuickItem* text : visibleTexts(container)) {
        const QRectF painted = paintedTextRect(text, container);
        if (!bounds.contains(painted)) {
            faults << QStringLiteral("%1 paints at %2,%3 %4x%5, outside %6x%7")
                          .arg(describe(text))
                          .arg(painted.x(), 0, 'f', 1)
                          .arg(painted.y(), 0, 'f', 1)
                          .arg(painted.width(), 0, 'f', 1)
                          .arg(painted.height(), 0, 'f', 1)
                          .arg(container->width(), 0, 'f', 1)
                          .arg(container->height(), 0, 'f', 1);
        }
    }
    return faults;
}

QStringList overlappingTexts(QQuickItem* container)
{
    QStringList faults;
    const QList<QQuickItem*> texts = visibleTexts(container);
    QList<QRectF> painted;
    for (QQuickItem* text : texts)
        painted << paintedTextRect(text, container);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QRectF both = painted[i].intersected(painted[j]);
            if (both.width() > 1 && both.height() > 1)
                faults << describe(texts[i]) + QStringLiteral(" and ") + describe(texts[j]) + QStringLiteral(" overlap");
        }
    }
    return faults;
}

QStringList textsUnder(QQuickItem* container, QQuickItem* control, bool round)
{
    QStringList faults;
    const QRectF over = control->mapRectToItem(container, QRectF(0, 0, control->width(), control->height()));
    for (QQuickItem* text : visibleTexts(container)) {
        const QRectF painted = paintedTextRect(text, container);
        bool covers = false;
        if (round) {
            // How far the disc reaches into the rectangle: its radius less the distance from its
            // centre to the rectangle's nearest point.
            const QPointF centre = over.center();
            const double radius = std::min(over.width(), over.height()) / 2;
            const double dx = std::max({painted.left() - centre.x(), 0.0, centre.x() - painted.right()});
            const double dy = std::max({painted.top() - centre.y(), 0.0, centre.y() - painted.bottom()});
            covers = radius - std::hypot(dx, dy) > 1;
        } else {
            const QRectF both = painted.intersected(over);
            covers = both.width() > 1 && both.height() > 1;
        }
        if (covers)
            faults << describe(text) + QStringLiteral(" (%1, %2, %3 × %4) lies under %5 (%6, %7, %8 × %9)")
                                           .arg(painted.x()).arg(painted.y()).arg(painted.width()).arg(painted.height())
                                           .arg(control->objectName())
                                           .arg(over.x()).arg(over.y()).arg(over.width()).arg(over.height());
    }
    return faults;
}

QStringList elidedTexts(QQuickItem* container)
{
    QStringList faults;
    for (QQuickItem* text : visibleTexts(container)) {
        if (text->property("truncated").toBool() && !text->property("cutsAtEnd").toBool())
            faults << describe(text) + QStringLiteral(" is cut short");
    }
    return faults;
}

QStringList wordsWiderThanTheirLine(QQuickItem* container)
{
    QStringList faults;
    for (QQuickItem* text : visibleTexts(container)) {
        if (text->property("wrapMode").toInt() == 0)
            continue;
        // The font at the size it is drawn at (a text that fits its box may be drawn smaller).
        QFont font = text->property("font").value<QFont>();
        const QJSValue drawn = text->property("fontInfo").value<QJSValue>();
        if (drawn.hasProperty(QStringLiteral("pixelSize")) && drawn.property(QStringLiteral("pixelSize")).toInt() > 0)
            font.setPixelSize(drawn.property(QStringLiteral("pixelSize")).toInt());
        const QFontMetricsF metrics(font);
        // The runs the layout does not break (words, or the characters of a text set without spaces).
        for (const QString& run : velmora_text_fit::lineBreakRuns(text->property("text").toString())) {
            const QString word = run.trimmed();
            const double width = metrics.horizontalAdvance(word);
            if (width > text->width() + 0.5)
                faults << describe(text) + QStringLiteral(" holds \"%1\", %2 wide at %3 px, on a line %4 wide")
                                               .arg(word)
                                               .arg(width, 0, 'f', 1)
                                               .arg(font.pixelSize())
                                               .arg(text->width(), 0, 'f', 1);
        }
    }
    return faults;
}

namespace {

bool isRectangle(const QObject* object)
{
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), "QQuickRectangle") == 0)
            return true;
    }
    return false;
}

double opacityUpTo(QQuickItem* item, QQuickItem* root)
{
    double opacity = 1;
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        opacity *= at->opacity();
        if (at == root)
            break;
    }
    return opacity;
}

QColor composed(const QColor& top, double alpha, const QColor& under)
{
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

// A filled rectangle drawn under the scene point: its colour and its opacity up to the root.
std::optional<std::pair<QColor, double>> fillAt(QQuickItem* item, QQuickItem* root, const QPointF& scenePoint)
{
    if (!item->isVisible() || !isRectangle(item))
        return std::nullopt;
    const QColor fill = item->property("color").value<QColor>();
    const double alpha = fill.alphaF() * opacityUpTo(item, root);
    if (alpha <= 0.01 || !item->contains(item->mapFromScene(scenePoint)))
        return std::nullopt;
    return std::pair{fill, alpha};
}

} // namespace

QColor backgroundUnder(QQuickItem* text, QQuickItem* root, const QColor& fallback)
{
    const QPointF centre = text->mapToScene(paintedTextRect(text, nullptr).center());
    // The fills under the text, nearest first, down to the first opaque one.
    QList<std::pair<QColor, double>> fills;
    const auto take = [&](QQuickItem* item) {
        if (const auto fill = fillAt(item, root, centre))
            fills << *fill;
        return !fills.isEmpty() && fills.last().second >= 0.999;
    };
    bool opaque = false;
    for (QQuickItem* at = text; !opaque && at && at != root; at = at->parentItem()) {
        QQuickItem* parent = at->parentItem();
        if (!parent)
            break;
        // The siblings drawn before this branch, nearest first, then the parent itself.
        const QList<QQuickItem*> siblings = parent->childItems();
        for (qsizetype i = siblings.indexOf(at) - 1; !opaque && i >= 0; --i)
            opaque = take(siblings[i]);
        if (!opaque)
            opaque = take(parent);
    }
    // A translucent fill shows what lies under it.
    QColor behind = fallback;
    for (qsizetype i = fills.size() - 1; i >= 0; --i)
        behind = composed(fills[i].first, fills[i].second, behind);
    return behind;
}

QStringList textsBelowContrast(QQuickItem* root, const QColor& background, double minimum, const QColor& under,
                               const std::function<QColor(QQuickItem*)>& backgroundFor)
{
    QStringList faults;
    for (QQuickItem* text : visibleTexts(root)) {
        QColor colour = text->property("color").value<QColor>();
        double opacity = colour.alphaF();
        for (QQuickItem* item = text; item; item = item->parentItem()) {
            opacity *= item->opacity();
            if (item == root)
                break;
        }
        colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        QColor behind = backgroundFor ? backgroundFor(text) : QColor();
        if (!behind.isValid())
            behind = backgroundUnder(text, root, background);
        const double ratio = contrastRatio(colour, behind, under);
        if (ratio < minimum) {
            faults << QStringLiteral("%1 in %2 on %3 keeps %4:1")
                          .arg(describe(text), colour.name(QColor::HexArgb), behind.name(QColor::HexArgb))
                          .arg(ratio, 0, 'f', 2);
        }
    }
    return faults;
}

} // namespace velmora::testing
