/*
 * Turns style, framing and signal inputs into aurora parameters, colours and an effect time, then
 * either draws them as one native quad or leaves them for a colour effect to read. The setters
 * that change the picture funnel through inputChanged, which recomputes, notifies and then decides
 * whether the clock should run. Time comes from the window's shared timeline when there is one,
 * otherwise from the surface's own, and arrives through advanced. Entering a window must first
 * settle which scene graph and timeline apply, because both drawing and animation depend on them.
 */
#include "VelmoraRelay/atmosphere/aurora_payday_surface.h"

#include "VelmoraRelay/atmosphere/atmosphere_surface_support.h"
#include "VelmoraRelay/platform/clock.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {
namespace {

// The native surface's material: the aurora's own 144-byte block, then the scene graph's matrix
// and opacity (aurora_native_uniforms.glsl).
struct AuroraNativeShaders {
    // Both paths point into the Qt resource system, and the material template takes them through
    // this struct as a compile-time parameter.
    static constexpr char vertex[] = ":/velmora/atmosphere/shaders/aurora_payday_native.vert.qsb";
    static constexpr char fragment[] = ":/velmora/atmosphere/shaders/aurora_payday_native.frag.qsb";
};
using AuroraNativeMaterial = AtmosphereBlockMaterial<AuroraPaydayNativeUniforms, AuroraNativeShaders>;

} // namespace

// The closing recompute fills the parameters and colours from the default inputs, so getters have
// values before any property is set or a window is entered.
AuroraPaydaySurface::AuroraPaydaySurface(QQuickItem* parent)
    : QQuickItem(parent)
    , m_clock(&SystemClock::shared())
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents, true);
    connect(&m_ownTimeline, &AuroraPaydayTimelineState::advanced, this, &AuroraPaydaySurface::advanced);
    recompute();
}

AuroraPaydaySurface::~AuroraPaydaySurface()
{
    // The shared timeline identifies its users by pointer, so this one is withdrawn before the
    // pointer dies. The own timeline is a member and goes with the surface.
    if (m_sharedTimeline)
        m_sharedTimeline->leave(this);
}

// Null selects the system clock. Only the own timeline receives the clock; a shared timeline is
// left as it is.
void AuroraPaydaySurface::setClock(Clock* clock)
{
    m_clock = clock ? clock : &SystemClock::shared();
    m_ownTimeline.setClock(m_clock);
}

// The choice is made on each call, so a change of m_sharedTimeline redirects every later join,
// leave and time read.
const AuroraPaydayTimelineState& AuroraPaydaySurface::timeline() const
{
    return m_sharedTimeline ? *m_sharedTimeline : m_ownTimeline;
}

AuroraPaydayTimelineState& AuroraPaydaySurface::timeline()
{
    return m_sharedTimeline ? *m_sharedTimeline : m_ownTimeline;
}

void AuroraPaydaySurface::setStyle(const QString& style)
{
    if (m_style == style)
        return;
    m_style = style;
    inputChanged();
}

void AuroraPaydaySurface::setCustomProfileText(const QString& text)
{
    if (m_customProfileText == text)
        return;
    m_customProfileText = text;
    inputChanged();
}

void AuroraPaydaySurface::setFraming(const QString& framing)
{
    if (m_framing == framing)
        return;
    m_framing = framing;
    inputChanged();
}

void AuroraPaydaySurface::setActiveAgentCount(int count)
{
    if (m_signals.activeAgentCount == count)
        return;
    m_signals.activeAgentCount = count;
    inputChanged();
}

void AuroraPaydaySurface::setPaceHeadroomFraction(double fraction)
{
    if (m_signals.paceHeadroomFraction == fraction)
        return;
    m_signals.paceHeadroomFraction = fraction;
    inputChanged();
}

void AuroraPaydaySurface::setActivityMotionEnabled(bool enabled)
{
    if (m_signals.activityMotionEnabled == enabled)
        return;
    m_signals.activityMotionEnabled = enabled;
    inputChanged();
}

void AuroraPaydaySurface::setUsagePaceColorEnabled(bool enabled)
{
    if (m_signals.usagePaceColorEnabled == enabled)
        return;
    m_signals.usagePaceColorEnabled = enabled;
    inputChanged();
}

void AuroraPaydaySurface::setActivityOverride(const QVariant& active)
{
    // An invalid or null value means no override, which lets the window decide; anything else is
    // reduced to a bool. The extra validity check below keeps "no override" distinct from an
    // override of false.
    const QVariant value = active.isValid() && !active.isNull() ? QVariant(active.toBool()) : QVariant();
    if (m_activityOverride == value && m_activityOverride.isValid() == value.isValid())
        return;
    m_activityOverride = value;
    inputChanged();
}

void AuroraPaydaySurface::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    inputChanged();
}

void AuroraPaydaySurface::setNativeRenderingEnabled(bool enabled)
{
    if (m_nativeRenderingEnabled == enabled)
        return;
    m_nativeRenderingEnabled = enabled;
    inputChanged();
}

QVariant AuroraPaydaySurface::referenceTime() const
{
    return m_referenceTime ? QVariant(*m_referenceTime) : QVariant();
}

// A finite number freezes the picture at that time. Anything else, such as null, text that is no
// number or NaN, clears it and returns to the live timeline.
void AuroraPaydaySurface::setReferenceTime(const QVariant& seconds)
{
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    std::optional<double> time;
    if (seconds.isValid() && !seconds.isNull() && ok && std::isfinite(value))
        time = value;
    if (m_referenceTime == time)
        return;
    m_referenceTime = time;
    inputChanged();
}

// The window's scene graph is read once, when the item enters it: a binding may ask while the window
// is being torn down, when its renderer is gone.
bool AuroraPaydaySurface::drawsNatively() const { return m_nativeRenderingEnabled && !m_softwareScene; }
// Exclusive with drawsNatively: the native flag picks one of the two, and on the software scene
// graph both are false.
bool AuroraPaydaySurface::drawsColorEffect() const { return !m_nativeRenderingEnabled && !m_softwareScene; }

void AuroraPaydaySurface::setEffectResolutionScale(double scale)
{
    // Clamping comes before the comparison, so 3 and then 5 both become 1.0 and the second call
    // notifies nobody. A non-finite scale also counts as 1.0, and 0.02 becomes 0.1.
    scale = std::clamp(std::isfinite(scale) ? scale : 1.0, 0.1, 1.0);
    if (m_effectResolutionScale == scale)
        return;
    m_effectResolutionScale = scale;
    inputChanged();
}

double AuroraPaydaySurface::aspect() const
{
    // An unrecognised framing name falls back to device, here and in nativeUniforms, so the two
    // stay in agreement.
    const auto framing = auroraPaydayFraming(m_framing).value_or(AuroraPaydayFraming::device);
    return framingAspect(framing, width(), height());
}

// The index is not range-checked; callers must stay within colorSlots.
QVector4D AuroraPaydaySurface::slot(int index) const
{
    const auto& s = m_colors.colorSlots[std::size_t(index)];
    return {s[0], s[1], s[2], s[3]};
}

AuroraPaydayNativeUniforms AuroraPaydaySurface::nativeUniforms(QSizeF pixels) const
{
    const auto framing = auroraPaydayFraming(m_framing).value_or(AuroraPaydayFraming::device);
    return AuroraPaydayNativeUniforms::make(m_parameters, framing, float(pixels.width()), float(pixels.height()),
                                            float(m_effectTime));
}

// The order matters: recompute runs first so that listeners of inputsChanged read the new values,
// and updateAnimation follows because it hands the new speed to the timeline. Testing m_hasNode as
// well gives one last update after native drawing is switched off, in which updatePaintNode
// deletes the old node.
void AuroraPaydaySurface::inputChanged()
{
    recompute();
    emit inputsChanged();
    updateAnimation();
    // A paused surface still shows the current inputs once. A surface that draws nothing itself
    // (the colour effects draw, and the software scene graph draws no aurora) asks for no frame:
    // on the software scene graph the minute's new signals would draw a frame of nothing.
    if (drawsNatively() || m_hasNode)
        update();
}

void AuroraPaydaySurface::recompute()
{
    const auto profile = VelmoraCustomAuroraProfile::fromStorageText(m_customProfileText);
    // An unknown style name falls back to auroraPayday.
    const auto style = atmosphereStyle(m_style).value_or(VelmoraAtmosphereStyle::auroraPayday);
    const AuroraPaydayParameters base = AuroraPaydayParameters::forStyle(style, profile);
    // A still picture draws the unmodulated parameters.
    m_parameters = m_referenceTime ? base : base.applying(AuroraPaydaySemanticProfile::fromSignals(m_signals));
    m_colors = AuroraShaderColorSet::from(m_parameters);
    // Sent on every recompute, even if nothing differs, and before the effect time below is
    // refreshed; the time has its own signal, sent only on a change.
    emit effectChanged();
    if (m_referenceTime) {
        // A still time is scaled by the style's speed and negative times count as zero: at speed
        // 0.5, a reference time of 12 gives an effect time of 6, and -3 gives 0.
        const double time = double(m_parameters.speed * float(std::max(*m_referenceTime, 0.0)));
        if (time != m_effectTime) {
            m_effectTime = time;
            emit effectTimeChanged();
        }
    } else if (m_effectTime != timeline().accumulator().animatedTime) {
        m_effectTime = timeline().accumulator().animatedTime;
        emit effectTimeChanged();
    }
}

// A valid override wins over the window's state in both directions. Reduced motion and visibility
// are separate conditions in updateAnimation.
bool AuroraPaydaySurface::isActive() const
{
    if (m_activityOverride.isValid())
        return m_activityOverride.toBool();
    return atmosphereWindowShown(window());
}

void AuroraPaydaySurface::updateAnimation()
{
    // Who rasterises the window is asked once it shows (the question makes an OpenGL context of
    // its own the first time): a hidden window loads nothing for it.
    if (!m_softwareRasterised && m_openGlScene && atmosphereWindowShown(window())
        && atmosphereSceneRasterisesInSoftware(window())) {
        // Stays set until watchWindow clears it for another window, so the answer is announced
        // once per window.
        m_softwareRasterised = true;
        emit inputsChanged();
    }
    // The software scene graph draws no aurora: a clock there would wake the program for nothing.
    const bool drawsPicture = drawsNatively() || drawsColorEffect();
    // Every condition must hold; a still time, for instance, stops the clock even when the
    // override says active.
    const bool running = !m_referenceTime && isActive() && !m_reduceMotion && isVisible() && window() && drawsPicture;
    if (running) {
        const QScreen* screen = window()->screen();
        // Joining again only passes on a changed speed.
        timeline().join(this, m_parameters.speed,
                        atmosphereFrameInterval(screen ? screen->refreshRate() : 0,
                                                atmosphereSceneRasterisesInSoftware(window())));
    } else if (m_animating) {
        // Reached only if this surface had joined, since m_animating still holds the previous
        // state until the end of the method.
        timeline().leave(this);
    }
    if (running == m_animating)
        return;
    m_animating = running;
    emit animatingChanged();
}

// Receives ticks from either timeline. Native drawing needs its own update; a colour effect learns
// of the new time through effectTimeChanged.
void AuroraPaydaySurface::advanced(double time)
{
    // A shared clock moves on for the others while this background pauses.
    if (!m_animating || time == m_effectTime)
        return;
    m_effectTime = time;
    emit effectTimeChanged();
    if (drawsNatively())
        update();
}

void AuroraPaydaySurface::watchWindow(QQuickWindow* w)
{
    for (const auto& c : std::as_const(m_windowConnections))
        disconnect(c);
    m_windowConnections.clear();
    m_softwareScene = atmosphereSceneIsSoftware(w);
    m_openGlScene = !m_softwareScene && w->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    // The previous window's answer does not carry over; updateAnimation asks again once the new
    // window shows.
    m_softwareRasterised = false;
    m_windowConnections = watchAtmosphereWindow(w, this, [this] { updateAnimation(); });
    // Another window may bring another clock: the old one is left first.
    AuroraPaydayTimelineState* shared = AuroraPaydayTimelineState::shared(w);
    if (shared != m_sharedTimeline) {
        if (m_animating) {
            // Must come before m_sharedTimeline is reassigned, because timeline() still resolves
            // to the old clock here. Clearing m_animating then lets the final updateAnimation join
            // the new one as a fresh start.
            timeline().leave(this);
            m_animating = false;
            emit animatingChanged();
        }
        disconnect(m_sharedConnection);
        m_sharedTimeline = shared;
        if (shared)
            m_sharedConnection = connect(shared, &AuroraPaydayTimelineState::advanced, this, &AuroraPaydaySurface::advanced);
        // Picks up the new timeline's current time, which may differ from the old one's.
        recompute();
    }
    emit inputsChanged();
    updateAnimation();
}

void AuroraPaydaySurface::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // The value carries the window being entered, or null when the item leaves its scene.
    if (change == ItemSceneChange)
        watchWindow(value.window);
    else if (change == ItemVisibleHasChanged)
        updateAnimation();
}

void AuroraPaydaySurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move is ignored. A resize changes aspect(), which effect users read, as well as the
    // pixel size given to the native uniforms.
    if (newGeometry.size() != oldGeometry.size()) {
        emit effectChanged();
        update();
    }
}

QSGNode* AuroraPaydaySurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // The uniforms take device pixels while the quad takes item coordinates: a 400 by 300 item at
    // ratio 1.5 is shaded as 600 by 450.
    const QSizeF pixels = size() * (window() ? window()->effectiveDevicePixelRatio() : 1.0);
    if (!drawsNatively() || pixels.width() <= 0 || pixels.height() <= 0) {
        // The old node belongs to this method once passed in, so it is deleted before null is
        // returned; m_hasNode follows so that inputChanged stops asking for frames.
        delete old;
        m_hasNode = false;
        return nullptr;
    }
    m_hasNode = true;
    return atmosphereBlockQuad<AuroraNativeMaterial>(old, boundingRect(), nativeUniforms(pixels));
}

} // namespace velmora

#include "moc_aurora_payday_surface.cpp"
