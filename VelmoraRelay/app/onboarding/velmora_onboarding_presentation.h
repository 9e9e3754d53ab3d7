#pragma once

// The first-run onboarding over the main window: reads the stored step, decides whether the
// onboarding covers the window's content (which is then disabled, hidden from assistive
// technologies and has its animated backgrounds paused), and is the view model of the onboarding
// screen itself: its step card texts, its three buttons and their transitions, the appearance of
// the background behind it and the geometry of the overview preview on the widget colours step.
// Every transition is written to the defaults at once; the choices made on the steps are stored by
// the steps' own controls as they change. Main thread only.

#include "VelmoraRelay/app/onboarding/velmora_onboarding_state.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQuickWindow;

namespace velmora {

class Clock;
class DefaultsStore;
class VelmoraMacMainWindowView;

class VelmoraOnboardingPresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The main window's view: its standard defaults hold the step, and its settings are where
    // setup continues ("agents", search cleared).
    Q_PROPERTY(QObject* view READ viewObject WRITE setViewObject NOTIFY inputsChanged)
    // Whether the last step sets up the agent providers of this computer (the main window) or
    // only tells how to connect the computer to an account.
    Q_PROPERTY(bool collectsProviders READ collectsProviders WRITE setCollectsProviders NOTIFY inputsChanged)
    // Whether the host hands in a provider set-up form for the last step.
    Q_PROPERTY(bool hasSetupContent READ hasSetupContent WRITE setHasSetupContent NOTIFY inputsChanged)
    // The activity override that reaches the presentation (undefined: none).
    Q_PROPERTY(QVariant incomingActivityOverride READ incomingActivityOverride WRITE setIncomingActivityOverride NOTIFY
                   activityChanged)
    // Whether the onboarding screen is on screen (set while it is shown).
    Q_PROPERTY(bool screenVisible READ screenVisible WRITE setScreenVisible NOTIFY activityChanged)
    // The application is the active one.
    Q_PROPERTY(bool applicationActive READ applicationActive WRITE setApplicationActive NOTIFY activityChanged)

    // ---- The presentation ----
    Q_PROPERTY(QString stateRawValue READ stateRawValue NOTIFY stateChanged)
    Q_PROPERTY(bool needsPresentation READ needsPresentation NOTIFY stateChanged)
    Q_PROPERTY(bool contentEnabled READ contentEnabled NOTIFY stateChanged)
    // For the covered content: false while the onboarding shows, else the incoming value.
    Q_PROPERTY(QVariant contentActivityOverride READ contentActivityOverride NOTIFY activityChanged)
    // For everything inside the onboarding screen: false while it is not on screen; otherwise the
    // incoming value when there is one, else whether the application is active.
    Q_PROPERTY(bool screenActivityOverride READ screenActivityOverride NOTIFY activityChanged)

    // ---- The step card ----
    Q_PROPERTY(QString welcomeText READ welcomeText NOTIFY textsChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString stepCounterText READ stepCounterText NOTIFY textsChanged)
    Q_PROPERTY(bool showsShaderStep READ showsShaderStep NOTIFY stateChanged)
    Q_PROPERTY(bool showsWidgetsStep READ showsWidgetsStep NOTIFY stateChanged)
    // The last step with the set-up form embedded (the buttons then sit in a row above it).
    Q_PROPERTY(bool embedsSetup READ embedsSetup NOTIFY stateChanged)
    // The last step without the form: a symbol, the explanation and the footnote.
    Q_PROPERTY(bool showsConnectionExplanation READ showsConnectionExplanation NOTIFY stateChanged)
    Q_PROPERTY(QString shaderBodyText READ shaderBodyText NOTIFY textsChanged)
    Q_PROPERTY(QString connectionSymbol READ connectionSymbol NOTIFY stateChanged)
    Q_PROPERTY(QString connectionExplanation READ connectionExplanation NOTIFY textsChanged)
    Q_PROPERTY(QString connectionFootnote READ connectionFootnote NOTIFY textsChanged)
    Q_PROPERTY(bool stepScrolls READ stepScrolls NOTIFY stateChanged)
    Q_PROPERTY(double stepCardSpacing READ stepCardSpacing NOTIFY stateChanged)
    Q_PROPERTY(double stepCardMaximumWidth READ stepCardMaximumWidth NOTIFY stateChanged)

    // ---- The buttons ----
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stateChanged)
    Q_PROPERTY(QString backTitle READ backTitle NOTIFY textsChanged)
    Q_PROPERTY(QString skipTitle READ skipTitle NOTIFY textsChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY textsChanged)

    // ---- The background: the stored appearance ----
    Q_PROPERTY(QString backgroundStyle READ backgroundStyle NOTIFY appearanceChanged)
    Q_PROPERTY(bool backgroundAnimated READ backgroundAnimated NOTIFY appearanceChanged)
    Q_PROPERTY(double backgroundVeilIntensity READ backgroundVeilIntensity NOTIFY appearanceChanged)
    Q_PROPERTY(QString customAuroraProfileText READ customAuroraProfileText NOTIFY appearanceChanged)
    Q_PROPERTY(QString shaderLibraryProfileText READ shaderLibraryProfileText NOTIFY appearanceChanged)

    // ---- The first step's theme picker: it reads and writes the stored appearance through these,
    // under the same keys as the appearance settings, so a choice there is the user's real setting
    // and the background above follows it at once ----
    Q_PROPERTY(QString atmosphereStyleRawValue READ atmosphereStyleRawValue WRITE setAtmosphereStyleRawValue NOTIFY
                   appearanceChanged)
    Q_PROPERTY(QString shaderLibraryProfileRawValue READ shaderLibraryProfileText WRITE setShaderLibraryProfileRawValue
                   NOTIFY appearanceChanged)
    Q_PROPERTY(QString customAuroraProfileRawValue READ customAuroraProfileText NOTIFY appearanceChanged)
    // The picker's accessibility prefix on this step.
    Q_PROPERTY(QString shaderPickerPrefix READ shaderPickerPrefix CONSTANT)

    // ---- The overview preview ----
    // The overview layout the preview shows: the default one with the active agents surface large.
    Q_PROPERTY(QString previewLayoutRawValue READ previewLayoutRawValue CONSTANT)
    Q_PROPERTY(double previewPageWidth READ previewPageWidth CONSTANT)
    Q_PROPERTY(double previewHeight READ previewHeight CONSTANT)
    Q_PROPERTY(double previewCornerRadius READ previewCornerRadius CONSTANT)
    Q_PROPERTY(double previewStrokeWidth READ previewStrokeWidth CONSTANT)
    Q_PROPERTY(QColor previewStrokeColor READ previewStrokeColor CONSTANT)
    Q_PROPERTY(QColor tintColor READ tintColor CONSTANT)
    // The fill under the preview's outline (none).
    Q_PROPERTY(QColor clearColor READ clearColor CONSTANT)

public:
    explicit VelmoraOnboardingPresentation(QObject* parent = nullptr);
    ~VelmoraOnboardingPresentation() override;

    // Outside the main window: the defaults that hold the step and what opens setup.
    void setDefaults(std::shared_ptr<DefaultsStore> defaults);
    void setOpenSetup(std::function<void()> openSetup);
    void setClock(const Clock& clock);

    QObject* viewObject() const;
    void setViewObject(QObject* view);
    bool collectsProviders() const { return m_collectsProviders; }
    void setCollectsProviders(bool collects);
    bool hasSetupContent() const { return m_hasSetupContent; }
    void setHasSetupContent(bool has);
    QVariant incomingActivityOverride() const { return m_incoming; }
    void setIncomingActivityOverride(const QVariant& value);
    bool screenVisible() const { return m_screenVisible; }
    void setScreenVisible(bool visible);
    bool applicationActive() const { return m_applicationActive; }
    void setApplicationActive(bool active);

    VelmoraOnboardingState state() const;
    QString stateRawValue() const;
    bool needsPresentation() const;
    bool contentEnabled() const { return !needsPresentation(); }
    QVariant contentActivityOverride() const;
    bool screenActivityOverride() const;

    QString welcomeText() const;
    QString titleText() const;
    QString stepCounterText() const;
    bool showsShaderStep() const { return state() == VelmoraOnboardingState::shader; }
    bool showsWidgetsStep() const { return state() == VelmoraOnboardingState::widgets; }
    bool embedsSetup() const;
    bool showsConnectionExplanation() const;
    QString shaderBodyText() const;
    QString connectionSymbol() const;
    QString connectionExplanation() const;
    QString connectionFootnote() const;
    bool stepScrolls() const { return !showsWidgetsStep(); }
    double stepCardSpacing() const { return showsWidgetsStep() ? 8 : 20; }
    double stepCardMaximumWidth() const { return showsWidgetsStep() ? 696 : 456; }

    bool showsBack() const { return state() != VelmoraOnboardingState::shader; }
    QString backTitle() const;
    QString skipTitle() const;
    QString continueTitle() const;

    QString backgroundStyle() const;
    bool backgroundAnimated() const;
    double backgroundVeilIntensity() const;
    QString customAuroraProfileText() const;
    QString shaderLibraryProfileText() const;

    // The stored style as written (the picker reads it as a selectable style); "customAurora" when
    // none is stored.
    QString atmosphereStyleRawValue() const;
    void setAtmosphereStyleRawValue(const QString& value);
    void setShaderLibraryProfileRawValue(const QString& value);
    static QString shaderPickerPrefix() { return QStringLiteral("Onboarding.Shader"); }

    QString previewLayoutRawValue() const;
    double previewPageWidth() const { return kPreviewPageWidth; }
    double previewHeight() const { return kPreviewHeight; }
    double previewCornerRadius() const { return 36; }
    double previewStrokeWidth() const { return 1.5; }
    QColor previewStrokeColor() const;
    QColor tintColor() const;
    QColor clearColor() const { return QColor(Qt::transparent); }

    // The step card's width in a screen `available` wide: its maximum, less where the screen is
    // narrower (24 points of padding on each side).
    Q_INVOKABLE static double stepCardWidth(double maximumWidth, double available);
    // Where the step content starts: below the button row (20 points around it) when the set-up
    // form is embedded, at the top otherwise (the buttons then float over the content).
    Q_INVOKABLE static double stepContentTop(bool embedsSetup, double buttonRowHeight);

    // The preview for a card side c: (3c + 24) × 1.5 wide; the 912-point-wide overview inside is
    // scaled by that width / 912 and laid out (780 / scale) tall, so that it fills 780 points.
    static constexpr double kPreviewPageWidth = 912;
    static constexpr double kPreviewHeight = 780;
    Q_INVOKABLE static double previewWidth(double cardSide);
    Q_INVOKABLE static double previewScale(double cardSide);
    Q_INVOKABLE static double previewPageHeight(double cardSide);
    // The card side whose preview is `width` wide (the inverse of previewWidth); 0 at least.
    Q_INVOKABLE static double previewCardSide(double width);
    // Hands the overview page of the preview (a VelmoraOverviewPage) the sample tasks and usage.
    Q_INVOKABLE void showSample(QObject* overviewPage) const;

    // The buttons.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void advance();

signals:
    void inputsChanged();
    void stateChanged();
    void textsChanged();
    void activityChanged();
    void appearanceChanged();

private:
    void store(VelmoraOnboardingState state);
    void storeSetting(const QString& key, const QString& value);
    void watch();
    // Lets go of what the finished onboarding screen left in the engine and the heap.
    void releaseFinishedScreen();
    // The window whose content holds this presentation; null outside one.
    QQuickWindow* shownWindow() const;

    std::shared_ptr<DefaultsStore> m_defaults;
    std::function<void()> m_openSetup;
    const Clock* m_clock = nullptr;
    QPointer<VelmoraMacMainWindowView> m_view;
    QMetaObject::Connection m_defaultsConnection;
    bool m_collectsProviders = false;
    bool m_hasSetupContent = false;
    QVariant m_incoming;
    bool m_screenVisible = false;
    bool m_applicationActive = true;
};

} // namespace velmora
