#pragma once

// The first-run onboarding's persisted step: three steps (the background shader, the widget
// colours, the connection), then `complete`; `existing` marks an installation that had settings or
// a stored sign-in before the onboarding existed and never sees it. The step lives in the user's
// defaults under one key and every transition is written at once, so quitting mid-way resumes at
// the same step.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace velmora {

class DefaultsStore;

enum class VelmoraOnboardingState { shader, widgets, connection, complete, existing };

namespace velmora_onboarding {

// The fixed number of steps shown beside the step number.
inline constexpr int kStepCount = 3;

// The case name ("shader", "widgets", "connection", "complete", "existing").
QString rawValue(VelmoraOnboardingState state);
// The exact (case-sensitive) raw value; anything else, empty text or no value reads as `existing`.
VelmoraOnboardingState stateFromRaw(const std::optional<QString>& raw);
inline constexpr VelmoraOnboardingState kAllStates[] = {
    VelmoraOnboardingState::shader, VelmoraOnboardingState::widgets, VelmoraOnboardingState::connection,
    VelmoraOnboardingState::complete, VelmoraOnboardingState::existing};

// The three steps cover the window; `complete` and `existing` do not.
bool needsPresentation(VelmoraOnboardingState state);
// 2 for `widgets`, 3 for `connection`, 1 for every other case.
int stepNumber(VelmoraOnboardingState state);
// shader → widgets → connection → complete; everything else → complete.
VelmoraOnboardingState nextStep(VelmoraOnboardingState state);
// Back: `widgets` from `connection`, otherwise `shader`.
VelmoraOnboardingState backStep(VelmoraOnboardingState state);
// "Skip" / "Set up later": `complete` from `connection`, otherwise the next step.
VelmoraOnboardingState skipStep(VelmoraOnboardingState state);
// The primary button: the same moves as Skip (only what happens after the last step differs).
VelmoraOnboardingState advanceStep(VelmoraOnboardingState state);

// "appearanceOnboarding.v1" under the QA key rule, computed once for the process.
const QString& storageKey();

// The state a first launch seeds from the keys its defaults domain held at launch: `existing` when
// any key other than the onboarding's own and those beginning with "NS" or "Apple" is there, or
// when a sign-in is stored; otherwise `shader`.
VelmoraOnboardingState seededState(const QStringList& domainKeys, bool hasStoredSignIn);

// Seeds the state once per installation: does nothing when `defaults` already hold any value under
// the key (of any type, readable or not); otherwise stores the raw value of `seededState`.
// `domainKeys` are the keys of the application's own defaults as they were at launch, before the
// program wrote any of its own.
void seedForInstall(DefaultsStore& defaults, const QStringList& domainKeys, bool hasStoredSignIn);

} // namespace velmora_onboarding

} // namespace velmora
