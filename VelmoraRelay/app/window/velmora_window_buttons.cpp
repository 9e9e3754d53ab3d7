/*
 * Decides which window buttons stand at each side, describes them for the views and draws their
 * symbols. The model starts with the built-in layout text and asks the desktop's settings portal
 * for another without waiting; an answer goes through setLayoutText(), which parses it and
 * announces the change. The views read the resulting entries, whose kind strings the glyph item
 * turns back into a kind when it paints. The same three lower-case names thus serve the layout
 * text, the entries and the glyph item, so kindNamed() and rawValue() must stay inverses of each
 * other.
 */
#include "VelmoraRelay/app/window/velmora_window_buttons.h"

#include "VelmoraRelay/app/window/velmora_main_window_style.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace velmora {

namespace {

// The match is exact and case-sensitive; parse() trims its names first, while the glyph item
// passes its string as it is.
std::optional<VelmoraWindowButtonKind> kindNamed(QStringView name)
{
    if (name == u"minimize")
        return VelmoraWindowButtonKind::minimize;
    if (name == u"maximize")
        return VelmoraWindowButtonKind::maximize;
    if (name == u"close")
        return VelmoraWindowButtonKind::close;
    return std::nullopt;
}

// The object names the canvas window and the tests know the buttons by.
QString objectNameOf(VelmoraWindowButtonKind kind)
{
    switch (kind) {
    case VelmoraWindowButtonKind::minimize:
        return QStringLiteral("VelmoraWindowButton.miniaturize");
    case VelmoraWindowButtonKind::maximize:
        return QStringLiteral("VelmoraWindowButton.zoom");
    case VelmoraWindowButtonKind::close:
        return QStringLiteral("VelmoraWindowButton.close");
    }
    return {};
}

} // namespace

QString rawValue(VelmoraWindowButtonKind kind)
{
    switch (kind) {
    case VelmoraWindowButtonKind::minimize:
        return QStringLiteral("minimize");
    case VelmoraWindowButtonKind::maximize:
        return QStringLiteral("maximize");
    case VelmoraWindowButtonKind::close:
        return QStringLiteral("close");
    }
    return {};
}

// Only the first colon divides the sides. In "close:minimize:maximize" the right side is
// "minimize:maximize", which is no known name, so just close is placed.
VelmoraWindowButtonLayout VelmoraWindowButtonLayout::parse(QStringView text)
{
    VelmoraWindowButtonLayout layout;
    const qsizetype colon = text.indexOf(u':');
    const QStringView leading = colon < 0 ? text : text.left(colon);
    const QStringView trailing = colon < 0 ? QStringView() : text.mid(colon + 1);
    // Shared by both sides, so a button named left and right appears once.
    QList<VelmoraWindowButtonKind> placed;
    const auto fill = [&placed](QStringView side, QList<VelmoraWindowButtonKind>& into) {
        for (QStringView name : side.split(u',')) {
            const std::optional<VelmoraWindowButtonKind> kind = kindNamed(name.trimmed());
            if (kind && !placed.contains(*kind)) {
                placed.append(*kind);
                into.append(*kind);
            }
        }
    };
    // The left side goes first and so wins a duplicate: "close:minimize,close" gives close at the
    // left and minimize alone at the right.
    fill(leading, layout.leading);
    fill(trailing, layout.trailing);
    return layout;
}

// Coordinates are multiplied by side / 16, so at side 24 the minimize bar runs from (6, 17.25) to
// (18, 17.25). The half-point positions let a one-point stroke fill whole points at side 16:
// centred on 4.5, it covers 4 to 5.
QList<QLineF> windowButtonGlyph(VelmoraWindowButtonKind kind, bool maximized, double side)
{
    // On a 16-point grid, as the desktop's symbolic icons are drawn, then scaled.
    const double s = side / 16;
    const auto line = [s](double x1, double y1, double x2, double y2) { return QLineF(x1 * s, y1 * s, x2 * s, y2 * s); };
    const auto square = [&line](double left, double top, double right, double bottom) {
        return QList<QLineF>{line(left, top, right, top), line(right, top, right, bottom),
                             line(right, bottom, left, bottom), line(left, bottom, left, top)};
    };
    switch (kind) {
    case VelmoraWindowButtonKind::minimize:
        return {line(4, 11.5, 12, 11.5)};
    case VelmoraWindowButtonKind::maximize:
        if (!maximized)
            return square(4.5, 4.5, 11.5, 11.5);
        // Restore: the window in front, and the edge of the one behind it.
        return square(4.5, 6.5, 9.5, 11.5)
               + QList<QLineF>{line(6.5, 6.5, 6.5, 4.5), line(6.5, 4.5, 11.5, 4.5), line(11.5, 4.5, 11.5, 9.5),
                               line(11.5, 9.5, 9.5, 9.5)};
    case VelmoraWindowButtonKind::close:
        return {line(4.5, 4.5, 11.5, 11.5), line(11.5, 4.5, 4.5, 11.5)};
    }
    return {};
}

VelmoraWindowButtonsModel::VelmoraWindowButtonsModel(QObject* parent) : QObject(parent) { readDesktopLayout(); }

// Zooming moves no button, but it changes the title of the maximize entry, so the lists have to be
// read again.
void VelmoraWindowButtonsModel::setZoomed(bool zoomed)
{
    if (m_zoomed == zoomed)
        return;
    m_zoomed = zoomed;
    emit buttonsChanged();
}

// The texts are compared, not the parsed layouts: a text that differs only in skipped names still
// emits the signal. The layout is replaced before the signal, so listeners that read the lists at
// once get the new one.
void VelmoraWindowButtonsModel::setLayoutText(const QString& text)
{
    if (m_layoutText == text)
        return;
    m_layoutText = text;
    m_layout = VelmoraWindowButtonLayout::parse(text);
    emit buttonsChanged();
}

// Built anew on each read, so the titles follow the current zoom state. The keys are what the
// views look up by name, and renaming one here breaks them without a compile error.
QVariantList VelmoraWindowButtonsModel::entries(const QList<VelmoraWindowButtonKind>& kinds) const
{
    QVariantList list;
    for (VelmoraWindowButtonKind kind : kinds) {
        QString title;
        switch (kind) {
        case VelmoraWindowButtonKind::minimize:
            title = localizedText(u"Minimize");
            break;
        case VelmoraWindowButtonKind::maximize:
            title = m_zoomed ? localizedText(u"Restore") : localizedText(u"Maximize");
            break;
        case VelmoraWindowButtonKind::close:
            title = localizedText(u"Close");
            break;
        }
        list.append(QVariantMap{{QStringLiteral("objectName"), objectNameOf(kind)},
                                {QStringLiteral("kind"), rawValue(kind)},
                                {QStringLiteral("title"), title}});
    }
    return list;
}

// Pressed is tested first because a pressed button is usually hovered as well.
QColor VelmoraWindowButtonsModel::fillFor(bool hovered, bool pressed) const
{
    const VelmoraMainWindowStyle style;
    if (pressed)
        return style.windowButtonPressedFill();
    if (hovered)
        return style.windowButtonHoverFill();
    return Qt::transparent;
}

QColor VelmoraWindowButtonsModel::glyphColorFor(bool windowActive, bool hovered) const
{
    const VelmoraMainWindowStyle style;
    return windowActive || hovered ? style.windowButtonGlyph() : style.windowButtonInactiveGlyph();
}

// Returns before any answer arrives. Without a session bus, or after an error, an empty string or
// a value of another type, the current layout stays. An answer that does arrive replaces whatever
// text is set by then.
void VelmoraWindowButtonsModel::readDesktopLayout()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("button-layout");
    // The portal may be absent or slow to start: the default stands until (unless) it answers.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5'000), this);
    // The model is both the watcher's parent and the connection's context, so the handler can't
    // run on a destroyed model. The watcher is still emitting its signal here, hence deleteLater()
    // instead of a direct delete.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError())
            return;
        QVariant value = reply.value().variant();
        // The portal's older form wraps the value in a second variant.
        if (value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            setLayoutText(value.toString());
    });
}

VelmoraWindowButtonGlyph::VelmoraWindowButtonGlyph(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VelmoraWindowButtonGlyph::setKind(const QString& kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit glyphChanged();
    update();
}

void VelmoraWindowButtonGlyph::setMaximized(bool maximized)
{
    if (m_maximized == maximized)
        return;
    m_maximized = maximized;
    emit glyphChanged();
    update();
}

void VelmoraWindowButtonGlyph::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit glyphChanged();
    update();
}

// An unknown or empty kind draws nothing. The symbol takes the largest centred square: an item of
// 24 by 16 gives side 16, moved 4 points right.
void VelmoraWindowButtonGlyph::paint(QPainter* painter)
{
    const std::optional<VelmoraWindowButtonKind> kind = kindNamed(m_kind);
    if (!kind)
        return;
    const double side = std::min(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the symbol, 1.5 points at side 24, but stays at 1 for sides below 16
    // so that small symbols don't fade.
    QPen pen(m_color, std::max(1.0, side / 16));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    for (const QLineF& stroke : windowButtonGlyph(*kind, m_maximized, side))
        painter->drawLine(stroke);
}

} // namespace velmora

#include "moc_velmora_window_buttons.cpp"
