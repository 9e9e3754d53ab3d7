/*
 * Checks two rules of the view model: what happens to its credit subscription on destruction or
 * replacement, and when its setters signal a change. Counters captured by reference record the
 * cancel calls and signals, so the tests need no event loop.
 */
#include "VelmoraRelay/reset_views/reset_utility_view_model.h"

#include "reset/reset_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::reset_test;

namespace {

TEST(ResetUtilityViewModelTest, ReleaseCancelsTheSubscriptionBeforeTheFields)
{
    // The cache function owns a token; the subscription's cancel checks that it is still alive.
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watched = token;
    ResetUtilityViewModel::Functions functions;
    // The lambda's copy of the token ties the token's lifetime to that of the stored function.
    functions.cache = [token](const CodexResetSignalSnapshot&, const CodexResetCreditsSnapshot&) {};
    token.reset();
    int cancels = 0;
    bool fieldsAliveAtCancel = false;
    {
        ResetUtilityViewModel model({}, {}, functions, true);
        // Emptying the local copy leaves the model as the token's only owner, so the weak pointer
        // expires exactly when the model lets go of its functions.
        functions = {};
        model.setCreditSubscription(ResetUtilityViewModel::CreditSubscription{[&] {
            ++cancels;
            fieldsAliveAtCancel = !watched.expired();
        }});
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(fieldsAliveAtCancel);
    EXPECT_TRUE(watched.expired());
}

TEST(ResetUtilityViewModelTest, PublishedFieldsAnnounceChangesOnly)
{
    ResetUtilityViewModel model({}, {}, {}, false);
    int signal = 0;
    int credits = 0;
    int refreshing = 0;
    QObject::connect(&model, &ResetUtilityViewModel::storedSignalChanged, [&] { ++signal; });
    QObject::connect(&model, &ResetUtilityViewModel::storedCreditsChanged, [&] { ++credits; });
    QObject::connect(&model, &ResetUtilityViewModel::refreshingChanged, [&] { ++refreshing; });
    model.setStoredCredits(currentCredits(2, {credit(kNow + kDay)}));
    model.setStoredCredits(currentCredits(2, {credit(kNow + kDay)}));
    // Setting the fetch time makes this snapshot differ from the one the model began with; an
    // equal one would not be announced.
    CodexResetSignalSnapshot s;
    s.fetchedAtEpochSeconds = kNow;
    model.setStoredSignal(s);
    model.setRefreshing(true);
    model.setRefreshing(true);
    EXPECT_EQ(credits, 1);
    EXPECT_EQ(signal, 1);
    EXPECT_EQ(refreshing, 1);
    EXPECT_FALSE(model.shouldPoll());
    EXPECT_FALSE(model.refreshID().isNull());

    // A new subscription stops the one it replaces.
    int first = 0;
    model.setCreditSubscription(ResetUtilityViewModel::CreditSubscription{[&] { ++first; }});
    model.setCreditSubscription(ResetUtilityViewModel::CreditSubscription{[] {}});
    // The model is still alive here, so the single cancel comes from the replacement and not from
    // its destructor.
    EXPECT_EQ(first, 1);
}

} // namespace
