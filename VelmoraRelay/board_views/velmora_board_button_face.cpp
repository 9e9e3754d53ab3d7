#include "VelmoraRelay/board_views/velmora_board_button_face.h"

#include "VelmoraRelay/board_views/velmora_board_button_look.h"
#include "VelmoraRelay/board_views/velmora_face_painting.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velmora {

using velmora_face_painting::paintPlacedRectangle;
using velmora_face_painting::SetLine;

namespace {

constexpr double kRadius = 2;

} // namespace

struct VelmoraBoardButtonFace::Label {
    Label(const QString& text, const QFont& font)
        : line(velmora_face_painting::sharedLine(text, font))
    {
    }
    std::shared_ptr<const SetLine> line;
};

VelmoraBoardButtonFace::VelmoraBoardButtonFace(QQuickItem* parent)
    : VelmoraWholePixelFace(parent)
{
    setLabel();
}

VelmoraBoardButtonFace::~VelmoraBoardButtonFace() = default;

VelmoraBoardButtonLook* VelmoraBoardButtonFace::look() const { return m_look; }

void VelmoraBoardButtonFace::setLook(VelmoraBoardButtonLook* look)
{
    if (look == m_look)
        return;
    disconnect(m_lookChanges);
    m_look = look;
    if (look)
        m_lookChanges = connect(look, &VelmoraBoardButtonLook::changed, this, [this] { update(); });
    update();
    emit lookChanged();
}

void VelmoraBoardButtonFace::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setLabel();
    emit textChanged();
}

void VelmoraBoardButtonFace::setFont(const QFont& font)
{
    if (font == m_font && font.resolveMask() == m_font.resolveMask())
        return;
    m_font = font;
    setLabel();
    emit textChanged();
}

void VelmoraBoardButtonFace::setFlag(bool& member, bool value)
{
    if (member == value)
        return;
    member = value;
    update();
    emit stateChanged();
}

void VelmoraBoardButtonFace::setDown(bool down) { setFlag(m_down, down); }
void VelmoraBoardButtonFace::setHovered(bool hovered) { setFlag(m_hovered, hovered); }
void VelmoraBoardButtonFace::setVisualFocus(bool focus) { setFlag(m_visualFocus, focus); }

void VelmoraBoardButtonFace::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Enabled follows the button the face belongs to.
    if (change == ItemEnabledHasChanged)
        update();
    VelmoraWholePixelFace::itemChange(change, value);
}

void VelmoraBoardButtonFace::setLabel()
{
    m_label = std::make_unique<Label>(m_text, m_font);
    setImplicitSize(std::max(kMinimumWidth, m_label->line->width() + 2 * kPadding),
                    std::max(kMinimumHeight, m_label->line->height() + 2 * kPadding));
    update();
}

void VelmoraBoardButtonFace::paint(QPainter* painter) const
{
    if (!m_look)
        return;
    const auto& colours = m_look->colours({isEnabled(), m_down, isEnabled() && m_hovered, m_visualFocus});
    const QRectF panel(0, 0, width(), height());

    // The panel: its outline with the corners, then the gradient inside it.
    paintPlacedRectangle(painter, panel, kRadius, colours.gradient ? QColor(Qt::transparent) : colours.face, 1,
                         colours.outline, drawsOnBackdrop() ? velmora_face_painting::Ground::painted : velmora_face_painting::Ground::clear);
    if (colours.gradient) {
        const QRect whole = panel.toAlignedRect();
        const int radius = int(std::floor(std::min(std::min(whole.width(), whole.height()) * 0.5, kRadius)));
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, whole.height()));
        gradient.setColorAt(0, colours.top);
        gradient.setColorAt(1, colours.bottom);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(gradient);
        const double inner = std::max(0.0, radius - 1.0);
        painter->drawRoundedRect(QRectF(whole).marginsRemoved(QMarginsF(1, 1, 1, 1)), inner, inner);
        painter->restore();
    }
    // The inner contrast line, one pixel in.
    paintPlacedRectangle(painter, QRectF(1, 1, width() - 2, height() - 2), kRadius, Qt::transparent, 1,
                         colours.innerLine);

    // The label, centred in the room inside the padding.
    const double labelWidth = std::min(m_label->line->width(), width() - 2 * kPadding);
    const double labelHeight = std::min(m_label->line->height(), height() - 2 * kPadding);
    const QPointF inside((width() - 2 * kPadding) / 2 - labelWidth / 2, (height() - 2 * kPadding) / 2 - labelHeight / 2);
    painter->save();
    painter->setTransform(QTransform::fromTranslate(0, 0));
    painter->translate(labelPlace(inside));
    m_label->line->draw(painter, QPointF(0, 0), colours.label);
    painter->restore();
}

QPointF VelmoraBoardButtonFace::labelPlace(const QPointF& inside) const
{
    // Where the scene graph would draw a label item `inside` the padding, in the face's image. It
    // takes each item's offset in single precision and adds them up from the window down; the
    // glyphs then round to the pixels of that sum, which can differ from those of the exact place
    // in the last bits. The image's first pixel lies on the whole pixel below the face's place.
    QList<const QQuickItem*> chain;
    for (const QQuickItem* item = this; item; item = item->parentItem())
        chain.prepend(item);
    double x = 0;
    double y = 0;
    for (const QQuickItem* item : chain) {
        x += double(float(item->x()));
        y += double(float(item->y()));
    }
    // The label item sits in a content item inside the padding.
    x += double(float(kPadding));
    y += double(float(kPadding));
    x += double(float(inside.x()));
    y += double(float(inside.y()));
    const QPointF exact = mapToScene(QPointF(0, 0));
    return {x - std::floor(exact.x()), y - std::floor(exact.y())};
}

} // namespace velmora

#include "moc_velmora_board_button_face.cpp"
