#pragma once

#include <memory>

namespace velmora {

class DefaultsStore;

// Settings that the desktop widgets read too live in the application-group suite; these helpers
// open it and bring older values over from the user's standard defaults.

// The suite, or the standard defaults when there is no suite.
std::shared_ptr<DefaultsStore> openAppGroupSuite(std::shared_ptr<DefaultsStore> suite,
                                                 std::shared_ptr<DefaultsStore> standard);

// When `to` holds nothing under "circadianAllowanceEnabled" and `from` holds a Boolean there,
// writes that Boolean into `to`. A value already in `to` is never overwritten.
void migrateCircadianAllowanceSetting(const DefaultsStore& from, DefaultsStore& to);

// Opens the suite (falling back to the standard defaults), runs the circadian migration into it,
// then copies the text under "overviewTrackedChatsTab" from the standard defaults into the suite
// when the suite holds nothing under that key. Returns the store the tracked chats tab lives in.
std::shared_ptr<DefaultsStore> copyCircadianAllowanceSettingToAppGroup(std::shared_ptr<DefaultsStore> suite,
                                                                       std::shared_ptr<DefaultsStore> standard);

} // namespace velmora
