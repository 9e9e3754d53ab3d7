#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QImage;

namespace velmora::testing {

// Loads a QML component into an offscreen window so that tests can find items by object name,
// read their properties and save a screenshot.
class QmlOffscreen {
public:
    QmlOffscreen();
    ~QmlOffscreen();

    QQmlEngine& engine();

    // Loads the component from QML source text (with `baseUrl` for relative imports) or from a file.
    // The root may be an Item (placed in a window of the given size) or a Window.
    bool loadSource(const QByteArray& qml, const QVariantMap& initialProperties = {},
                    QSize size = QSize(400, 300), const QUrl& baseUrl = QUrl(QStringLiteral("file:///offscreen.qml")));
    bool loadFile(const QString& path, const QVariantMap& initialProperties = {}, QSize size = QSize(400, 300));

    // Shows a window made elsewhere (not owned) and waits for its first frame, as the loads do; the
    // other calls then work on it. The window must outlive this object's use of it.
    bool showWindow(QQuickWindow* window);

    QStringList errors() const;
    QQuickItem* root() const;
    QQuickWindow* window() const;

    // The first item below the root (the root included) with this object name.
    QQuickItem* find(const QString& objectName) const;

    // A left-button click at a point of the window's scene.
    void click(const QPointF& at);

    // Renders the window and returns its image; processes pending events first.
    QImage grab();
    // Renders and writes a PNG under $VELMORA_SCREENSHOT_DIR (default: the build's screenshots folder).
    // Returns the written path, or an empty string on failure.
    QString saveScreenshot(const QString& name);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace velmora::testing
