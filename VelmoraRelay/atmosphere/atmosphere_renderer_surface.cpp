/*
 * Keeps the inputs, clock and time of an animated background and paints the two scene kinds
 * itself. A setter drops an unchanged value, stores a new one and calls `inputChanged()`, which
 * derives the profiles again, tells QML, starts or stops the frame timer and asks for a repaint.
 * While the timer runs, `frame()` moves the effect time on, and `setEffectTime()` publishes it.
 * For the scenes that also schedules `updatePaintNode()`, which packs the current frame into one
 * uniform block; the polar veil and the flywheel get no node here.
 */
#include "VelmoraRelay/atmosphere/atmosphere_renderer_surface.h"

#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
#include "VelmoraRelay/platform/clock.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace velmora {
namespace {

constexpr int kMaxShapes = 7;

// The scene's uniform block (original_atmosphere_scene.glsl): the frame, then the shapes' four
// rows of vec4 each, then the scene graph's matrix and opacity.
struct SceneUniforms {
    float resolution[2];
    float endOpacity;
    float radial;
    float base[4];
    float shapeCount;
    // Fills the row begun by `shapeCount`, so that the arrays start at byte 48, a multiple of 16
    // as the shader's vec4 rows need.
    float reserved[3];
    float geometry[kMaxShapes][4]; // centre x, centre y, half width, half height (points)
    float shape[kMaxShapes][4];    // corner radius, rotation (radians), blur radius, start radius
    float first[kMaxShapes][4];    // premultiplied
    float second[kMaxShapes][4];
};
// 48 bytes of frame plus four arrays of 7 × 16 bytes. The material copies the matrix right behind
// the block, so a changed size shifts the matrix and the opacity and the shader's block has to
// change with it.
static_assert(sizeof(SceneUniforms) == 496);

// The scene graph blends premultiplied colours: white at alpha 0.5 becomes (0.5, 0.5, 0.5, 0.5).
void premultiplied(const QColor& color, float out[4])
{
    const float a = color.alphaF();
    out[0] = color.redF() * a;
    out[1] = color.greenF() * a;
    out[2] = color.blueF() * a;
    out[3] = a;
}

SceneUniforms sceneUniforms(const OriginalAtmosphereFrame& frame, QSizeF size)
{
    // Zeroed first, so that the rows of unused shapes and the reserved floats are equal from block
    // to block; the material compares blocks byte by byte.
    SceneUniforms u{};
    u.resolution[0] = float(size.width());
    u.resolution[1] = float(size.height());
    u.endOpacity = float(frame.endOpacity);
    u.radial = frame.diagonal ? 1 : 0;
    premultiplied(frame.base, u.base);
    // Shapes beyond the seventh are dropped, as the block has no room for them.
    const int count = int(std::min<qsizetype>(frame.shapes.size(), kMaxShapes));
    u.shapeCount = float(count);
    for (int i = 0; i < count; ++i) {
        const OriginalAtmosphereShape& s = frame.shapes[i];
        u.geometry[i][0] = float(s.center.x());
        u.geometry[i][1] = float(s.center.y());
        // Sizes go over as half extents: a shape 200 wide is sent as 100 on either side of its
        // centre.
        u.geometry[i][2] = float(s.size.width() / 2);
        u.geometry[i][3] = float(s.size.height() / 2);
        u.shape[i][0] = float(s.cornerRadius);
        u.shape[i][1] = float(s.rotationDegrees * std::numbers::pi / 180);
        u.shape[i][2] = float(s.blurRadius);
        u.shape[i][3] = float(s.startRadius);
        premultiplied(s.first, u.first[i]);
        premultiplied(s.second, u.second[i]);
    }
    return u;
}

struct SceneShaders {
    static constexpr char vertex[] = ":/velmora/atmosphere/shaders/original_atmosphere.vert.qsb";
    static constexpr char fragment[] = ":/velmora/atmosphere/shaders/original_atmosphere.frag.qsb";
};
using SceneMaterial = AtmosphereBlockMaterial<SceneUniforms, SceneShaders>;

// In the order of `Kind`: the index is cast to the enum and back, so both lists must change
// together.
constexpr const char* kRendererNames[] = {"polarVeil", "flywheel", "signalBloom", "prismDrift"};

} // namespace

AtmosphereRendererSurface::AtmosphereRendererSurface(QQuickItem* parent)
    : QQuickItem(parent)
    , m_clock(&SystemClock::shared())
{
    setFlag(ItemHasContents, true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &AtmosphereRendererSurface::frame);
    // Gives the getters values that fit the default signals before any setter has run.
    recompute();
}

AtmosphereRendererSurface::~AtmosphereRendererSurface() = default;

// Null goes back to the shared system clock. Nothing is recomputed here; the new clock is first
// read at the next input change or frame.
void AtmosphereRendererSurface::setClock(Clock* clock) { m_clock = clock ? clock : &SystemClock::shared(); }

QString AtmosphereRendererSurface::renderer() const { return QString::fromLatin1(kRendererNames[int(m_kind)]); }

void AtmosphereRendererSurface::setRenderer(const QString& renderer)
{
    // An unknown name draws the polar veil.
    Kind kind = Kind::polarVeil;
    // The loop bound is the number of names, so a new renderer needs it raised as well.
    for (int i = 0; i < 4; ++i) {
        if (renderer == QLatin1String(kRendererNames[i]))
            kind = Kind(i);
    }
    if (kind == m_kind)
        return;
    // Each renderer has its own clock: a new one starts from zero.
    if (m_animating)
        m_veilClock.pause(m_clock->nowSecondsSinceEpoch());
    m_veilClock = {};
    m_accumulator = {};
    m_kind = kind;
    // Marks the item as stopped, so that `updateAnimation()`, reached through `inputChanged()`,
    // sees a change and starts the timer and the fresh veil clock again. Left true, it would
    // return early with the timer stopped.
    m_animating = false;
    m_frameTimer.stop();
    inputChanged();
}

void AtmosphereRendererSurface::setActiveAgentCount(int count)
{
    if (m_signals.activeAgentCount == count)
        return;
    m_signals.activeAgentCount = count;
    inputChanged();
}

void AtmosphereRendererSurface::setPaceHeadroomFraction(double fraction)
{
    // Compared by bytes, since NaN never equals itself: a binding that keeps delivering the same
    // NaN would otherwise count as a change each time.
    if (std::memcmp(&m_signals.paceHeadroomFraction, &fraction, sizeof fraction) == 0)
        return;
    m_signals.paceHeadroomFraction = fraction;
    inputChanged();
}

void AtmosphereRendererSurface::setActivityMotionEnabled(bool enabled)
{
    if (m_signals.activityMotionEnabled == enabled)
        return;
    m_signals.activityMotionEnabled = enabled;
    inputChanged();
}

void AtmosphereRendererSurface::setUsagePaceColorEnabled(bool enabled)
{
    if (m_signals.usagePaceColorEnabled == enabled)
        return;
    m_signals.usagePaceColorEnabled = enabled;
    inputChanged();
}

void AtmosphereRendererSurface::setActivityOverride(const QVariant& active)
{
    // Reduced to true, false or an invalid variant, so that 1 and true are the same override, and
    // null means the same as undefined.
    const QVariant value = active.isValid() && !active.isNull() ? QVariant(active.toBool()) : QVariant();
    if (m_activityOverride == value && m_activityOverride.isValid() == value.isValid())
        return;
    m_activityOverride = value;
    inputChanged();
}

void AtmosphereRendererSurface::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    inputChanged();
}

void AtmosphereRendererSurface::setMotionSpeed(double speed)
{
    // By bytes for the same reason as the pace headroom: a repeated NaN is no change.
    if (std::memcmp(&m_motionSpeed, &speed, sizeof speed) == 0)
        return;
    m_motionSpeed = speed;
    inputChanged();
}

QVariant AtmosphereRendererSurface::referenceTime() const
{
    return m_referenceTime ? QVariant(*m_referenceTime) : QVariant();
}

void AtmosphereRendererSurface::setReferenceTime(const QVariant& seconds)
{
    // Whatever does not convert to a finite number clears the reference time. Finite values are
    // held within an hour: -5 becomes 0 and 4000 becomes 3600.
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    std::optional<double> time;
    if (seconds.isValid() && !seconds.isNull() && ok && std::isfinite(value))
        time = std::clamp(value, 0.0, 3600.0);
    if (m_referenceTime == time)
        return;
    m_referenceTime = time;
    inputChanged();
}

bool AtmosphereRendererSurface::drawsColorEffect() const { return !isScene() && !m_softwareScene; }

double AtmosphereRendererSurface::activityEnergy() const { return m_borealis.activityEnergy; }
double AtmosphereRendererSurface::motionRate() const { return m_borealis.motionRate; }
double AtmosphereRendererSurface::waviness() const { return m_borealis.waviness; }
double AtmosphereRendererSurface::intensity() const { return m_borealis.intensity; }
// The flywheel derives its own bias from the same signals; the other kinds report the one of the
// aurora dynamics.
double AtmosphereRendererSurface::paceBias() const
{
    return m_kind == Kind::flywheel ? m_flywheel.paceBias : double(m_borealis.paceBias);
}
double AtmosphereRendererSurface::luminosity() const { return m_flywheel.luminosity; }

// Built anew on each call from the profile, the item's size and the effect time. Every kind but
// prism drift gets the signal bloom preset, so the result only means something for the two scenes.
OriginalAtmosphereFrame AtmosphereRendererSurface::sceneFrame() const
{
    const auto preset = m_kind == Kind::prismDrift ? OriginalAtmospherePreset::prismDrift
                                                   : OriginalAtmospherePreset::signalBloom;
    return originalAtmosphereFrame(preset, m_scene, size(), m_effectTime);
}

// The override wins in both directions: true keeps the item active even while its window is
// hidden.
bool AtmosphereRendererSurface::isActive() const
{
    if (m_activityOverride.isValid())
        return m_activityOverride.toBool();
    return atmosphereWindowShown(window());
}

// The order matters: the derived values are ready before `inputsChanged` lets bindings read them,
// and the timer is decided once handlers have run.
void AtmosphereRendererSurface::inputChanged()
{
    recompute();
    emit inputsChanged();
    updateAnimation();
    update();
}

// Derives all three profiles whatever the kind, so that a getter of another kind never holds stale
// values, then brings the effect time in line with the inputs without waiting for a frame.
void AtmosphereRendererSurface::recompute()
{
    m_borealis = AuroraBorealisDynamics::fromSignals(m_signals);
    m_flywheel = FlywheelProfile::fromSignals(m_signals);
    m_scene = OriginalAtmosphereProfile::fromSignals(m_signals);
    emit effectChanged();
    const double now = m_clock->nowSecondsSinceEpoch();
    // The still flywheel's phase is worked out directly: 10 s at an angular velocity of 0.5 gives
    // 5.
    if (m_kind == Kind::flywheel && m_referenceTime)
        setEffectTime(*m_referenceTime * m_flywheel.angularVelocity);
    else if (m_kind == Kind::polarVeil)
        setEffectTime(m_veilClock.time(now) * auroraBorealisSpeedFactor(m_motionSpeed));
    else
        setEffectTime(m_accumulator.animatedTime);
}

// The colour effects follow `effectTimeChanged` through their bindings; a scene is painted by this
// item and needs its own `update()`.
void AtmosphereRendererSurface::setEffectTime(double time)
{
    if (time == m_effectTime)
        return;
    m_effectTime = time;
    emit effectTimeChanged();
    if (isScene())
        update();
}

void AtmosphereRendererSurface::updateAnimation()
{
    // A reference time holds only the flywheel still; the other kinds keep animating with one set.
    const bool still = m_kind == Kind::flywheel && m_referenceTime;
    // The software scene graph draws neither the scenes nor the colour effects: a frame timer
    // there would wake the program for nothing.
    const bool running = !still && isActive() && !m_reduceMotion && isVisible() && window() && !m_softwareScene;
    // Returning here while already running leaves the timer alone, so frequent input changes
    // cannot keep restarting it and put off the next frame.
    if (running == m_animating)
        return;
    m_animating = running;
    const double now = m_clock->nowSecondsSinceEpoch();
    if (running) {
        m_veilClock.resume(now);
        // The first running frame only notes the date.
        m_accumulator.pause();
        // Without a screen the rate is passed as 0, which `atmosphereFrameInterval()` takes as 60.
        // The interval is chosen at this start and kept until the next one.
        const QScreen* screen = window()->screen();
        m_frameTimer.start(atmosphereFrameInterval(screen ? screen->refreshRate() : 0,
                                                   atmosphereSceneRasterisesInSoftware(window())));
    } else {
        m_frameTimer.stop();
        m_veilClock.pause(now);
        m_accumulator.pause();
    }
    emit animatingChanged();
}

void AtmosphereRendererSurface::frame()
{
    // A call while stopped must not move the time, or the frozen picture would jump.
    if (!m_animating)
        return;
    const double now = m_clock->nowSecondsSinceEpoch();
    switch (m_kind) {
    case Kind::polarVeil: setEffectTime(m_veilClock.time(now) * auroraBorealisSpeedFactor(m_motionSpeed)); break;
    // Adds to the phase reached so far, so a new angular velocity counts from this frame on and
    // does not rescale the time already passed.
    case Kind::flywheel: setEffectTime(m_accumulator.advance(now, m_flywheel.angularVelocity, true)); break;
    case Kind::signalBloom:
    case Kind::prismDrift: setEffectTime(m_accumulator.advance(now, m_scene.motionRate, true)); break;
    }
}

void AtmosphereRendererSurface::watchWindow(QQuickWindow* w)
{
    // The old window's connections go first; otherwise its signals would go on driving an item
    // that has left it.
    for (const auto& c : std::as_const(m_windowConnections))
        disconnect(c);
    m_windowConnections.clear();
    m_softwareScene = atmosphereSceneIsSoftware(w);
    m_windowConnections = watchAtmosphereWindow(w, this, [this] { updateAnimation(); });
    // `drawsColorEffect` depends on the scene graph found above and is announced by this signal.
    emit inputsChanged();
    updateAnimation();
}

void AtmosphereRendererSurface::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
    else if (change == ItemVisibleHasChanged)
        updateAnimation();
}

void AtmosphereRendererSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone changes nothing drawn. A new size is announced through `effectChanged`, which
    // `effectSize` notifies with.
    if (newGeometry.size() != oldGeometry.size()) {
        emit effectChanged();
        update();
    }
}

QSGNode* AtmosphereRendererSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // The scene graph leaves the old node to this function, so it is deleted before null is
    // returned. This also removes the quad when the renderer changes from a scene to a colour
    // effect.
    if (!isScene() || m_softwareScene || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    // Runs while the main thread is blocked for the sync, which is why the members can be read
    // here without a lock.
    return atmosphereBlockQuad<SceneMaterial>(old, boundingRect(), sceneUniforms(sceneFrame(), size()));
}

} // namespace velmora

#include "moc_atmosphere_renderer_surface.cpp"
