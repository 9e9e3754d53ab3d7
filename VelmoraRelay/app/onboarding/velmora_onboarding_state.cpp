/*
 * Converts the onboarding step to and from its stored text, computes the moves between steps and
 * picks the step a new installation starts with. The functions hold no step themselves: a caller
 * parses the stored text, asks for the next state and writes its text back. Only the seeding
 * function writes to the defaults, and it has to run before anything else stores a step.
 */
#include "VelmoraRelay/app/onboarding/velmora_onboarding_state.h"

#include "VelmoraRelay/platform/defaults_store.h"
#include "VelmoraRelay/platform/velmora_qa_configuration.h"

namespace velmora::velmora_onboarding {

QString rawValue(VelmoraOnboardingState state)
{
    switch (state) {
    case VelmoraOnboardingState::shader:
        return QStringLiteral("shader");
    case VelmoraOnboardingState::widgets:
        return QStringLiteral("widgets");
    case VelmoraOnboardingState::connection:
        return QStringLiteral("connection");
    case VelmoraOnboardingState::complete:
        return QStringLiteral("complete");
    case VelmoraOnboardingState::existing:
        break;
    }
    // Also catches a value outside the enumerators, so the result is never empty.
    return QStringLiteral("existing");
}

VelmoraOnboardingState stateFromRaw(const std::optional<QString>& raw)
{
    if (!raw)
        return VelmoraOnboardingState::existing;
    // Parsing compares against the writer's own texts, so the two directions cannot drift apart. A
    // new state must also join kAllStates, or its stored text reads back as `existing`.
    for (VelmoraOnboardingState state : kAllStates) {
        if (*raw == rawValue(state))
            return state;
    }
    return VelmoraOnboardingState::existing;
}

bool needsPresentation(VelmoraOnboardingState state)
{
    return state == VelmoraOnboardingState::shader || state == VelmoraOnboardingState::widgets
           || state == VelmoraOnboardingState::connection;
}

int stepNumber(VelmoraOnboardingState state)
{
    switch (state) {
    case VelmoraOnboardingState::widgets:
        return 2;
    case VelmoraOnboardingState::connection:
        return 3;
    default:
        return 1;
    }
}

VelmoraOnboardingState nextStep(VelmoraOnboardingState state)
{
    switch (state) {
    case VelmoraOnboardingState::shader:
        return VelmoraOnboardingState::widgets;
    case VelmoraOnboardingState::widgets:
        return VelmoraOnboardingState::connection;
    default:
        return VelmoraOnboardingState::complete;
    }
}

VelmoraOnboardingState backStep(VelmoraOnboardingState state)
{
    // From `complete` or `existing` this gives `shader`, which would cover the window again.
    return state == VelmoraOnboardingState::connection ? VelmoraOnboardingState::widgets : VelmoraOnboardingState::shader;
}

VelmoraOnboardingState skipStep(VelmoraOnboardingState state)
{
    return state == VelmoraOnboardingState::connection ? VelmoraOnboardingState::complete : nextStep(state);
}

VelmoraOnboardingState advanceStep(VelmoraOnboardingState state) { return skipStep(state); }

const QString& storageKey()
{
    // The first call fixes the key, so the QA configuration must be settled by then.
    static const QString key = VelmoraQAConfiguration::defaultsKey(VelmoraQAConfiguration::current(),
                                                                   u"appearanceOnboarding.v1");
    return key;
}

VelmoraOnboardingState seededState(const QStringList& domainKeys, bool hasStoredSignIn)
{
    for (const QString& key : domainKeys) {
        // For example, "NSNavPanel" and "AppleLanguages" alone without a sign-in give `shader`;
        // adding "theme" gives `existing`.
        if (key.startsWith(u"NS") || key.startsWith(u"Apple") || key == storageKey())
            continue;
        return VelmoraOnboardingState::existing;
    }
    return hasStoredSignIn ? VelmoraOnboardingState::existing : VelmoraOnboardingState::shader;
}

void seedForInstall(DefaultsStore& defaults, const QStringList& domainKeys, bool hasStoredSignIn)
{
    // Without this check, each launch could overwrite the progress already stored.
    if (defaults.contains(storageKey()))
        return;
    (void)defaults.set(storageKey(), rawValue(seededState(domainKeys, hasStoredSignIn)));
}

} // namespace velmora::velmora_onboarding
