/*
 * Answers questions about the running interface over a local socket: a client sends an object name
 * per line and gets back one line of JSON listing the matching items. startIfAsked() makes the
 * probe only when an environment variable gives a path, and listen() wires each connection to
 * answer(). Nothing is kept between requests, since answer() walks the item trees of the top-level
 * Qt Quick windows afresh each time.
 */
#include "VelmoraRelay/app/velmora_item_probe.h"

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

// Goes depth first, the item before its children, and keeps each match, so items sharing a name
// all appear in the reply.
void collect(QQuickItem* item, const QString& objectName, QList<QQuickItem*>& found)
{
    if (item->objectName() == objectName)
        found.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, objectName, found);
}

bool showsOnScreen(const QQuickItem* item)
{
    if (!item->isVisible() || !item->window() || !item->window()->isVisible())
        return false;
    // isVisible() already takes hidden parents into account, but opacity() is the item's own
    // value, so a parent at opacity 0 is found only by walking up.
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->opacity() <= 0)
            return false;
    }
    return item->width() > 0 && item->height() > 0;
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
    // Has to come before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine(kMaximumLine + 1).trimmed();
                    socket->write(answer(QString::fromUtf8(line)));
                    socket->write("\n");
                }
                // What remains here has no newline yet; past 1024 bytes the connection is ended
                // instead of buffering further.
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
    // Unnamed items have an empty objectName, so a blank line would otherwise match them all; it
    // gets an empty list.
    if (!objectName.isEmpty()) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick)
                continue;
            QList<QQuickItem*> found;
            collect(quick->contentItem(), objectName, found);
            for (QQuickItem* item : found) {
                // Mapping includes scaling: an item 100 wide at scale 0.5 reports 50. With the
                // window's origin at (300, 200), scene point (10, 20) is reported as (310, 220).
                const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                const QPoint origin = quick->mapToGlobal(QPoint(0, 0));
                boost::json::object entry;
                entry["x"] = inScene.x() + origin.x();
                entry["y"] = inScene.y() + origin.y();
                entry["width"] = inScene.width();
                entry["height"] = inScene.height();
                entry["shows"] = showsOnScreen(item);
                if (const QVariant text = item->property("text"); text.isValid())
                    entry["text"] = text.toString().toStdString();
                items.push_back(std::move(entry));
            }
        }
    }
    boost::json::object reply;
    reply["items"] = std::move(items);
    return json::write(reply).value_or(QByteArray("{\"items\":[]}"));
}

} // namespace velmora
