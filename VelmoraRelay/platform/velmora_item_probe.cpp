#include "VelmoraRelay/platform/velmora_item_probe.h"

#include "VelmoraRelay/platform/json.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include <boost/json.hpp>

namespace velmora {

namespace {

// A client line longer than this is not an object name.
constexpr qsizetype kMaximumLine = 1024;

// An item of the name, or the item a pointer handler of the name (a DragHandler, a TapHandler) sits
// on, with the handler.
struct Found {
    QQuickItem* item = nullptr;
    QObject* handler = nullptr;
};

// The name asked for, or, for a name ending in "*", every name that starts with the rest.
bool matches(const QString& name, const QString& asked)
{
    if (asked.endsWith(u'*'))
        return !name.isEmpty() && name.startsWith(QStringView(asked).chopped(1));
    return name == asked;
}

void collect(QQuickItem* item, const QString& objectName, QList<Found>& found)
{
    if (matches(item->objectName(), objectName))
        found.append({item, nullptr});
    for (QObject* child : item->children()) {
        if (!child->isQuickItemType() && matches(child->objectName(), objectName) && child->inherits("QQuickPointerHandler"))
            found.append({item, child});
    }
    for (QQuickItem* child : item->childItems())
        collect(child, objectName, found);
}

bool showsOnScreen(const QQuickItem* item)
{
    if (!item->isVisible() || !item->window() || !item->window()->isVisible())
        return false;
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->opacity() <= 0)
            return false;
    }
    return item->width() > 0 && item->height() > 0;
}

// What a screen reader calls the item: its Accessible.name, which lives in the attached object
// QML gives the item as a child.
QString accessibleName(const QQuickItem* item)
{
    for (const QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property("name").toString();
    }
    return {};
}

} // namespace

VelmoraItemProbe::VelmoraItemProbe(QObject* parent) : QObject(parent) {}

VelmoraItemProbe* VelmoraItemProbe::startIfAsked(QObject* parent)
{
    const QString path = qEnvironmentVariable("VELMORA_ITEM_PROBE");
    if (path.isEmpty())
        return nullptr;
    auto* probe = new VelmoraItemProbe(parent);
    if (!probe->listen(path)) {
        qWarning("The item probe cannot listen at the path it was given.");
        delete probe;
        return nullptr;
    }
    return probe;
}

bool VelmoraItemProbe::listen(const QString& path)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine(kMaximumLine + 1).trimmed();
                    socket->write(answer(QString::fromUtf8(line)));
                    socket->write("\n");
                }
                if (socket->bytesAvailable() > kMaximumLine)
                    socket->disconnectFromServer();
            });
        }
    });
    return true;
}

QByteArray VelmoraItemProbe::answer(const QString& objectName)
{
    boost::json::array items;
    if (!objectName.isEmpty()) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick)
                continue;
            QList<Found> found;
            collect(quick->contentItem(), objectName, found);
            for (const auto& [item, handler] : found) {
                const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                const QPoint origin = quick->mapToGlobal(QPoint(0, 0));
                boost::json::object entry;
                entry["x"] = inScene.x() + origin.x();
                entry["y"] = inScene.y() + origin.y();
                entry["width"] = inScene.width();
                entry["height"] = inScene.height();
                entry["objectName"] = (handler ? handler : item)->objectName().toStdString();
                entry["shows"] = showsOnScreen(item) && (!handler || handler->property("enabled").toBool());
                entry["enabled"] = item->isEnabled();
                if (handler)
                    entry["active"] = handler->property("active").toBool();
                if (const QVariant text = item->property("text"); text.isValid())
                    entry["text"] = text.toString().toStdString();
                if (const QString name = accessibleName(item); !name.isEmpty())
                    entry["accessibleName"] = name.toStdString();
                items.push_back(std::move(entry));
            }
        }
    }
    boost::json::object reply;
    reply["items"] = std::move(items);
    return json::write(reply).value_or(QByteArray("{\"items\":[]}"));
}

} // namespace velmora

// Its meta-object is compiled here, not with the library's other ones: what uses only those (the
// widget extension) then needs neither Qt Quick nor local sockets.
#include "moc_velmora_item_probe.cpp"
