#pragma once

// The holographic weave background's surface: the one atmosphere style drawn by a web page. It
// loads the page's files (VelmoraHolographicWeaveResources), serves them from a private loopback
// server, has the web view load the page from there with the page bridge injected, tells the page
// whether the background is visible and whether the user wants its content shown, lets the view
// go nowhere but the server's origin, and keeps a dark cover over the view until the page reports
// a first frame drawn with the requested content and headline. When anything fails the cover
// stays: the background is a plain dark fill, and the failure is logged once.
//
// The QML view (VelmoraHolographicWeaveBackground.qml) loads the web view (VelmoraHolographicWeaveView.qml,
// the only file that imports the web engine) with this object's off-the-record profile and web
// channel, hands the view back through `view`, loads `pageUrl`, asks `allowsNavigation` for every
// navigation and reports finished loads to `handleLoading`. The profile comes from the web engine,
// which the first surface loads (web_engine/velmora_web_engine.h); without an engine there is no
// web view and the cover stays.

#include "VelmoraRelay/atmosphere/velmora_holographic_weave_server.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
// The property types must be complete for the meta-object.
#include <QQmlWebChannel>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmora {

class VelmoraHolographicWeaveRequestGuard;
class VelmoraHolographicWeaveStatusPort;

class VelmoraHolographicWeaveSurface : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The window's activity override: true or false decides whether the background counts as
    // visible; undefined leaves it to whether the application is active.
    Q_PROPERTY(QVariant activityOverride READ activityOverride WRITE setActivityOverride NOTIFY activeChanged)
    // Whether the background counts as visible now.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    // Asks the page for its still rendering; read when the surface is made.
    Q_PROPERTY(bool frozen READ frozen WRITE setFrozen NOTIFY frozenChanged)
    // The user's choice to show the page's content layer.
    Q_PROPERTY(bool showsContent READ showsContent WRITE setShowsContent NOTIFY showsContentChanged)
    // The web view that shows the page (set by the QML view).
    Q_PROPERTY(QObject* view READ view WRITE setView NOTIFY viewChanged)
    // The web profile (a QQuickWebEngineProfile); none when the web engine could not be loaded.
    Q_PROPERTY(QObject* profile READ profile CONSTANT)
    // Whether there is a web engine to show the page with.
    Q_PROPERTY(bool hasWebView READ hasWebView CONSTANT)
    Q_PROPERTY(QQmlWebChannel* channel READ channel CONSTANT)
    // The page's address once the server is up, else empty.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(bool coverShown READ coverShown NOTIFY coverShownChanged)
    // Whether the page reported that it cannot draw (the cover then stays for good).
    Q_PROPERTY(bool pageFailed READ pageFailed NOTIFY pageFailedChanged)
    // Where the page is read from: empty for the program's resources (another folder is for tests);
    // read when the surface is made.
    Q_PROPERTY(QString resourceFolder READ resourceFolder WRITE setResourceFolder)
    Q_PROPERTY(QColor coverColor READ coverColor CONSTANT)

public:
    explicit VelmoraHolographicWeaveSurface(QObject* parent = nullptr);
    ~VelmoraHolographicWeaveSurface() override;

    QVariant activityOverride() const { return m_activityOverride; }
    void setActivityOverride(const QVariant& value);
    bool active() const { return m_active; }
    bool frozen() const { return m_frozen; }
    void setFrozen(bool frozen);
    bool showsContent() const { return m_showsContent; }
    void setShowsContent(bool shows);
    QObject* view() const { return m_view; }
    void setView(QObject* view);
    QObject* profile() const { return m_profile; }
    bool hasWebView() const { return m_profile != nullptr; }
    QQmlWebChannel* channel() const { return m_channel; }
    QUrl pageUrl() const { return m_pageUrl; }
    bool coverShown() const { return m_coverShown; }
    bool pageFailed() const { return m_pageFailed; }
    static QColor coverColor();
    // The base URL the server reported: the only origin the view may show and hear from.
    QUrl origin() const { return m_origin; }
    VelmoraHolographicWeaveRequestGuard* requestGuard() const { return m_guard; }

    QString resourceFolder() const { return m_resourceFolder; }
    void setResourceFolder(const QString& folder) { m_resourceFolder = folder; }

    // Only a navigation to the server's origin (scheme, host and port) is allowed.
    Q_INVOKABLE bool allowsNavigation(const QUrl& url) const;
    // The view's load status (QWebEngineLoadingInfo::LoadStatus); a finished load tells the page
    // its visibility and the content choice.
    Q_INVOKABLE void handleLoading(int status);
    // A status the page's bridge posted; `frameUrl` is where the view is.
    void receiveStatus(const QVariantMap& body, const QUrl& frameUrl);
    // The page hears that it is no longer visible, the server stops and the view is let go. The
    // destructor does it when the view did not.
    Q_INVOKABLE void dismantle();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void activeChanged();
    void frozenChanged();
    void showsContentChanged();
    void viewChanged();
    void pageUrlChanged();
    void coverShownChanged();
    void pageFailedChanged();

private:
    void make();
    // Takes the activity from the override or the application and tells a loaded page.
    void updateActivity();
    void setActive(bool active);
    void handleServerStart(const VelmoraHolographicWeaveServer::StartResult& result,
                           const VelmoraHolographicWeaveServer* server, bool still);
    void tellVisibility();
    void pushContent();
    void evaluate(const QString& script);

    QVariant m_activityOverride;
    bool m_active = true;
    bool m_frozen = false;
    bool m_showsContent = false;
    // The content choice last pushed (or to be pushed) to the page.
    bool m_pushedContent = false;
    bool m_made = false;
    bool m_loaded = false;
    bool m_dismantled = false;
    bool m_coverShown = true;
    bool m_pageFailed = false;
    QString m_resourceFolder;
    QPointer<QObject> m_view;
    QObject* m_profile = nullptr;
    int m_loadSucceededStatus = -1;
    QQmlWebChannel* m_channel = nullptr;
    VelmoraHolographicWeaveStatusPort* m_port = nullptr;
    VelmoraHolographicWeaveRequestGuard* m_guard = nullptr;
    std::unique_ptr<VelmoraHolographicWeaveServer> m_server;
    QUrl m_origin;
    QUrl m_pageUrl;
};

// Receives the bridge's reports over the web channel.
class VelmoraHolographicWeaveStatusPort : public QObject {
    Q_OBJECT
public:
    explicit VelmoraHolographicWeaveStatusPort(VelmoraHolographicWeaveSurface* surface);
    Q_INVOKABLE void postMessage(const QVariantMap& body);

private:
    VelmoraHolographicWeaveSurface* m_surface;
};

} // namespace velmora
