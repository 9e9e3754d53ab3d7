#pragma once

#include "VelmoraRelay/shader_views/velmora_shader_library_presentation.h"
#include "VelmoraRelay/shader_views/velmora_shader_pointer_observer.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

// What decides whether a shader background draws: the host's override when it gives one, else
// whether the window is on screen (shown, exposed, not minimised).
struct VelmoraShaderWindowState {
    bool visible = false;
    bool exposed = false;
    bool minimized = false;
};
bool velmoraShaderRendererActive(const std::optional<bool>& activityOverride, const VelmoraShaderWindowState& window);
// The timeline moves only while active, animated and not reduced.
bool velmoraShaderTimelineRuns(const VelmoraShaderLibraryPolicy& policy);
// Milliseconds between timeline dates: never faster than the display refreshes nor than the
// presentation's 30 frames a second, nor than 15 when the window's OpenGL rasterises on the
// processor.
int velmoraShaderTimelineInterval(double displayRefreshRate, bool softwareRasterised);
// The notice over a background that failed: none without an error; with one, whether an earlier
// image is still shown picks the text.
std::optional<QString> velmoraShaderNoticeText(bool hasError, bool hasImage);

// One built-in shader effect as a page background. It owns one presentation for its whole life
// and drives it from its timeline, its size, the pointer observer's reports and the window's
// activity, and shows the presentation's latest image stretched over itself as one texture node.
// Nothing is drawn while it is hidden or its window is not active; a paused timeline still shows
// a still frame after a change of size, policy or effect.
//
// The effect and the user's settings for it come from `effectID` and `profileText` (the stored
// shader library profile): its overrides, motion, speed and pointer choice.
class VelmoraShaderLibraryRenderer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString effectID READ effectID WRITE setEffectID NOTIFY configurationChanged)
    Q_PROPERTY(QString profileText READ profileText WRITE setProfileText NOTIFY configurationChanged)
    // true, false, or undefined (then the window decides).
    Q_PROPERTY(QVariant activityOverride READ activityOverride WRITE setActivityOverride NOTIFY policyChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY policyChanged)
    Q_PROPERTY(velmora::VelmoraShaderPointerObserver* pointerObserver READ pointerObserver WRITE setPointerObserver
                   NOTIFY pointerObserverChanged)

    // The page's backdrop, drawn with the picture in one opaque pass where the scene graph draws
    // shaders and the page offers it (`drawsBackdrop`): its canvas colour under the picture and
    // its veil's stops over it (maps {position, color} from the top edge to the bottom edge, as
    // the page's gradient takes them). The page then leaves out its own canvas and veil.
    Q_PROPERTY(bool backdropOffered READ backdropOffered WRITE setBackdropOffered NOTIFY backdropChanged)
    Q_PROPERTY(QColor backdropColor READ backdropColor WRITE setBackdropColor NOTIFY backdropChanged)
    Q_PROPERTY(QVariantList veilStops READ veilStops WRITE setVeilStops NOTIFY backdropChanged)
    Q_PROPERTY(bool drawsBackdrop READ drawsBackdrop NOTIFY backdropChanged)

    Q_PROPERTY(QString overridesJSON READ overridesJSON NOTIFY configurationChanged)
    Q_PROPERTY(bool active READ active NOTIFY policyChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY policyChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    // Images shown since the renderer was made.
    Q_PROPERTY(int framesShown READ framesShown NOTIFY imageChanged)
    Q_PROPERTY(bool showsNotice READ showsNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QColor noticeColor READ noticeColor CONSTANT)
    Q_PROPERTY(QColor noticeTextColor READ noticeTextColor CONSTANT)
    Q_PROPERTY(double noticeRadius READ noticeRadius CONSTANT)
    Q_PROPERTY(double noticeInset READ noticeInset CONSTANT)
    Q_PROPERTY(int noticeLineCount READ noticeLineCount CONSTANT)
    Q_PROPERTY(double noticeFontPixelSize READ noticeFontPixelSize CONSTANT)
    // The notice's box (its text, wrapped to at most three lines within the view, and the inner
    // inset on every side).
    Q_PROPERTY(double noticeWidth READ noticeWidth NOTIFY noticeChanged)
    Q_PROPERTY(double noticeHeight READ noticeHeight NOTIFY noticeChanged)
    Q_PROPERTY(double noticeTextWidth READ noticeTextWidth NOTIFY noticeChanged)

public:
    // Tests swap the presentation's dependencies (where bundles come from, clock); the default makes a
    // presentation with its own defaults.
    using PresentationFactory = std::function<std::unique_ptr<VelmoraShaderLibraryPresentation>()>;
    static void setPresentationFactoryForTesting(PresentationFactory factory);

    explicit VelmoraShaderLibraryRenderer(QQuickItem* parent = nullptr);
    ~VelmoraShaderLibraryRenderer() override;

    QString effectID() const { return m_effectID; }
    void setEffectID(const QString& effectID);
    QString profileText() const { return m_profileText; }
    void setProfileText(const QString& text);
    QVariant activityOverride() const;
    void setActivityOverride(const QVariant& active);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    VelmoraShaderPointerObserver* pointerObserver() const { return m_pointerObserver; }
    void setPointerObserver(VelmoraShaderPointerObserver* observer);

    bool backdropOffered() const { return m_backdropOffered; }
    void setBackdropOffered(bool offered);
    QColor backdropColor() const { return m_backdropColor; }
    void setBackdropColor(const QColor& color);
    QVariantList veilStops() const { return m_veilStops; }
    void setVeilStops(const QVariantList& stops);
    bool drawsBackdrop() const;

    QString overridesJSON() const { return m_overridesJSON; }
    bool active() const;
    bool animating() const { return m_timer.isActive(); }
    bool hasImage() const { return !m_shownImage.isNull(); }
    int framesShown() const { return m_framesShown; }
    bool showsNotice() const { return noticeTextValue().has_value(); }
    QString noticeText() const { return noticeTextValue().value_or(QString()); }
    static QColor noticeColor();
    static QColor noticeTextColor();
    static double noticeRadius() { return 8; }
    static double noticeInset() { return 8; }
    static int noticeLineCount() { return 3; }
    static double noticeFontPixelSize() { return 11; }
    double noticeWidth() const { return noticeTextSize().width() + 2 * noticeInset(); }
    double noticeHeight() const { return noticeTextSize().height() + 2 * noticeInset(); }
    double noticeTextWidth() const { return noticeTextSize().width(); }

    VelmoraShaderLibraryPolicy policy() const;
    VelmoraShaderLibraryPresentation* presentation() const { return m_presentation.get(); }

signals:
    void configurationChanged();
    void policyChanged();
    void pointerObserverChanged();
    void imageChanged();
    void noticeChanged();
    void backdropChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void releaseResources() override;

private:
    std::optional<QString> noticeTextValue() const;
    QSizeF noticeTextSize() const;
    void readSettings();
    void onScreenChanged();
    void appear();
    void disappear();
    void policyMayHaveChanged();
    void tick();
    void presentationImageChanged();
    void watchWindow(QQuickWindow* window);

    std::unique_ptr<VelmoraShaderLibraryPresentation> m_presentation;
    QString m_effectID;
    QString m_profileText;
    QString m_overridesJSON;
    bool m_animationEnabled = true;
    double m_speed = 1.0;
    bool m_pointerEnabled = true;
    std::optional<bool> m_activityOverride;
    bool m_reduceMotion = false;
    QPointer<VelmoraShaderPointerObserver> m_pointerObserver;
    QMetaObject::Connection m_pointerConnection;

    // Whether the view is on screen (in a window and visible); it has appeared then.
    bool m_onScreen = false;
    std::optional<VelmoraShaderLibraryPolicy> m_appliedPolicy;
    std::optional<std::pair<QString, QString>> m_loadedConfiguration;
    QTimer m_timer;
    QImage m_shownImage;
    bool m_textureStale = false;
    int m_framesShown = 0;
    QList<QMetaObject::Connection> m_windowConnections;
    bool m_backdropOffered = false;
    QColor m_backdropColor = Qt::black;
    QVariantList m_veilStops;
};

} // namespace velmora
