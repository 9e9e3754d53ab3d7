#include "VelmoraRelay/app/window/velmora_canvas_window.h"

#include "VelmoraRelay/atmosphere/opengl_renderer_memo.h"
#include "VelmoraRelay/model/localized_text.h"

#include <QGuiApplication>

#include <algorithm>
#include <QMouseEvent>
#include <QStyleHints>
#include <QQuickItem>

namespace velmora {

namespace {

constexpr const char* kWindowButtons[] = {"VelmoraWindowButton.close", "VelmoraWindowButton.miniaturize",
                                          "VelmoraWindowButton.zoom"};

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The Quick types that take a press as a control does (by class name: their headers are private).
constexpr const char* kControlClasses[] = {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit",
                                           "QQuickSlider",         "QQuickRangeSlider", "QQuickScrollBar",
                                           "QQuickComboBox",       "QQuickSpinBox",   "QQuickDial",
                                           "QQuickPopupItem"};

bool isControl(const QQuickItem* item)
{
    for (const char* name : kControlClasses) {
        if (item->inherits(name))
            return true;
    }
    return item->property("takesTitleBandPresses").toBool();
}

// Whether an item, or one of its children, is a control that can be pressed at this point.
bool controlAt(const QQuickItem* item, const QPointF& scenePoint)
{
    if (!item->isVisible() || !item->isEnabled())
        return false;
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (!inside && item->clip())
        return false;
    if (inside && isControl(item))
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&](const QQuickItem* child) { return controlAt(child, scenePoint); });
}

} // namespace

VelmoraCanvasWindow::VelmoraCanvasWindow(QWindow* parent)
    : QQuickWindow(parent), m_systemDrag([this](Qt::Edges edges) {
          return edges ? startSystemResize(edges) : startSystemMove();
      })
{
    connect(this, &QWindow::windowStateChanged, this, &VelmoraCanvasWindow::zoomedChanged);
    // The windowing system reports the window's size only once the window shows; until then the
    // content takes the size the window is given, so that what is built into it before it shows is
    // laid out at that size, and not at none first and then again once it is shown.
    const auto contentTakesSize = [this] {
        if (!handle())
            contentItem()->setSize(size());
    };
    connect(this, &QWindow::widthChanged, this, contentTakesSize);
    connect(this, &QWindow::heightChanged, this, contentTakesSize);
    // Where the processor rasterised the window at the last start on this display and driver, its
    // flat content draws without a depth buffer (the same picture, back to front). The renderer is
    // known only once an animation probes it; a guess that turns out wrong costs a graphics
    // processor a little time, never a pixel.
    leaveOutDepthBufferWhereSoftwareRasterises(*this);
}

VelmoraCanvasWindow::~VelmoraCanvasWindow() = default;

bool VelmoraCanvasWindow::zoomed() const { return windowStates().testFlag(Qt::WindowMaximized); }

QString VelmoraCanvasWindow::closeButtonTitle() const { return localizedText(u"Close"); }
QString VelmoraCanvasWindow::miniaturizeButtonTitle() const { return localizedText(u"Minimize"); }
QString VelmoraCanvasWindow::zoomButtonTitle() const { return localizedText(u"Zoom"); }

void VelmoraCanvasWindow::zoom()
{
    if (zoomed())
        showNormal();
    else
        showMaximized();
}

void VelmoraCanvasWindow::miniaturize() { showMinimized(); }

void VelmoraCanvasWindow::activateWindowButton(const QString& kind)
{
    if (kind == u"minimize")
        miniaturize();
    else if (kind == u"maximize")
        zoom();
    else if (kind == u"close")
        close();
}

bool VelmoraCanvasWindow::isOnWindowButton(const QPointF& point) const
{
    for (const char* name : kWindowButtons) {
        QQuickItem* button = findItem(contentItem(), QString::fromLatin1(name));
        if (!button || !button->isVisible() || !button->parentItem())
            continue;
        if (button->contains(button->mapFromScene(point)))
            return true;
    }
    return false;
}

bool VelmoraCanvasWindow::isInTitleBand(const QPointF& point) const
{
    const QQuickItem* content = contentItem();
    if (!content)
        return false;
    const QRectF frame(content->position(), content->size());
    return frame.contains(point) && point.y() < frame.top() + kTitleBandHeight;
}

bool VelmoraCanvasWindow::isOnTitleBandControl(const QPointF& point) const
{
    const QQuickItem* content = contentItem();
    return content && controlAt(content, point);
}

Qt::Edges VelmoraCanvasWindow::resizeEdgesAt(const QPointF& point) const
{
    Qt::Edges edges;
    if (windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return edges;
    if (point.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    if (point.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    if (point.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool VelmoraCanvasWindow::event(QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_followedDrag) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            setGeometry(draggedGeometry(mouse->globalPosition()));
            event->accept();
            return true;
        }
        m_followedDrag.reset();
    }
    if (event->type() == QEvent::MouseButtonRelease)
        m_followedDrag.reset();
    bool movesWithBand = false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF point = mouse->scenePosition();
        m_followedDrag.reset();
        if (mouse->button() == Qt::LeftButton) {
            m_lastPressGlobal = mouse->globalPosition();
            if (const Qt::Edges edges = resizeEdgesAt(point)) {
                m_lastBandPress.reset();
                beginDrag(edges);
                event->accept();
                return true;
            }
        }
        if (mouse->button() == Qt::LeftButton && isInTitleBand(point) && !isOnWindowButton(point)) {
            if (isSecondBandPress(*mouse)) {
                // The double-click that follows zooms; the content does not see this click.
                m_lastBandPress.reset();
                m_swallowsRelease = true;
                event->accept();
                return true;
            }
            m_lastBandPress = BandPress{mouse->timestamp(), point};
            movesWithBand = !isOnTitleBandControl(point);
        } else {
            m_lastBandPress.reset();
        }
    }
    if (event->type() == QEvent::MouseButtonRelease && m_swallowsRelease) {
        m_swallowsRelease = false;
        event->accept();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF point = mouse->scenePosition();
        if (mouse->button() == Qt::LeftButton && isInTitleBand(point) && !isOnWindowButton(point)) {
            zoom();
            event->accept();
            return true;
        }
    }
    if (movesWithBand) {
        // The content sees the press first (a page may count it); unless the background began
        // the move already, the press then goes to the move: whatever item grabbed it lets go, so
        // that the release that ends the move is no click.
        m_dragBegun = false;
        const bool delivered = QQuickWindow::event(event);
        if (!m_dragBegun) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            for (const QEventPoint& point : mouse->points()) {
                mouse->setExclusiveGrabber(point, nullptr);
                mouse->clearPassiveGrabbers(point);
            }
            beginDrag(Qt::Edges());
        }
        return delivered;
    }
    return QQuickWindow::event(event);
}

void VelmoraCanvasWindow::moveFromBackground() { beginDrag(Qt::Edges()); }

void VelmoraCanvasWindow::beginDrag(Qt::Edges edges)
{
    m_dragBegun = true;
    if (!m_systemDrag(edges))
        m_followedDrag = FollowedDrag{edges, m_lastPressGlobal, geometry()};
}

QRect VelmoraCanvasWindow::draggedGeometry(const QPointF& globalPosition) const
{
    const FollowedDrag& drag = *m_followedDrag;
    const QPoint delta = (globalPosition - drag.pressGlobal).toPoint();
    const QRect start = drag.startGeometry;
    QRect moved = start;
    if (!drag.edges) {
        moved.moveTopLeft(start.topLeft() + delta);
        return moved;
    }
    // An edge stops where the window would become smaller than its minimum size.
    const QSize least = minimumSize().expandedTo(QSize(1, 1));
    if (drag.edges & Qt::LeftEdge)
        moved.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - least.width()));
    if (drag.edges & Qt::RightEdge)
        moved.setRight(std::max(start.right() + delta.x(), start.left() + least.width() - 1));
    if (drag.edges & Qt::TopEdge)
        moved.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - least.height()));
    if (drag.edges & Qt::BottomEdge)
        moved.setBottom(std::max(start.bottom() + delta.y(), start.top() + least.height() - 1));
    return moved;
}

bool VelmoraCanvasWindow::isSecondBandPress(const QMouseEvent& press) const
{
    if (!m_lastBandPress || press.timestamp() < m_lastBandPress->timestamp)
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    return press.timestamp() - m_lastBandPress->timestamp <= quint64(hints->mouseDoubleClickInterval())
           && (press.scenePosition() - m_lastBandPress->point).manhattanLength() <= hints->mouseDoubleClickDistance();
}

void VelmoraCanvasWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        const Qt::Edges edges = resizeEdgesAt(event->scenePosition());
        Qt::CursorShape shape = Qt::ArrowCursor;
        if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
            shape = Qt::SizeFDiagCursor;
        else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
            shape = Qt::SizeBDiagCursor;
        else if (edges & (Qt::LeftEdge | Qt::RightEdge))
            shape = Qt::SizeHorCursor;
        else if (edges & (Qt::TopEdge | Qt::BottomEdge))
            shape = Qt::SizeVerCursor;
        if (edges) {
            setCursor(shape);
            m_cursorSet = true;
        } else if (m_cursorSet) {
            unsetCursor();
            m_cursorSet = false;
        }
    }
    QQuickWindow::mouseMoveEvent(event);
}

void VelmoraCanvasWindow::setSystemDragHandler(SystemDrag handler) { m_systemDrag = std::move(handler); }

} // namespace velmora

#include "moc_velmora_canvas_window.cpp"
