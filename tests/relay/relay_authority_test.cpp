// The relay authority: what it authorizes, when an access is current, and that every transition
// fires the registered handlers once and tells the observers.
#include "relay_fixtures.h"

#include "VelmoraRelay/relay/velmora_relay_authority.h"

#include "VelmoraRelay/platform/crypto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::relay_test;

namespace {

// The tests drive an authority through authorize, revoke and clear, then read the result back
// through isCurrent, currentScope, access and registrationCount. A scope and a proof are derived
// from one device binding, so they agree until a test edits one of them. Invalidation handlers are
// registered through an access object, which can be had only while an authorization is current,
// whereas observers are added to the authority itself. Authorize therefore has to succeed before a
// handler can be registered, and the counts asserted later depend on that order.
const QString kAuthorityEndpoint = QStringLiteral("https://relay.example.com");

// Flattens the result and its nested error variant into one value that a table row can name.
// qaRefused stands for every account error whose kind is not invalidResponse.
enum class Outcome { ok, suspended, invalidResponse, qaRefused };

Outcome outcomeOf(const Expected<void, VelmoraRelayAuthority::AuthorizeError>& result)
{
    // Success is ruled out first because error() is meaningful only on a failed result.
    if (result)
        return Outcome::ok;
    if (std::holds_alternative<VelmoraRelayAuthorizationError>(result.error()))
        return Outcome::suspended;
    // std::get throws if the variant holds some other alternative, so an unexpected error type
    // fails the test instead of being classified wrongly.
    const auto& account = std::get<VelmoraAccountError>(result.error());
    return account.kind == VelmoraAccountError::Kind::invalidResponse ? Outcome::invalidResponse : Outcome::qaRefused;
}

// Handler calls and observer calls are counted apart because they can diverge: clearing an
// authority with no registrations still notifies but has no handler to run.
struct Counter {
    int handlers = 0;
    int notifications = 0;
};

} // namespace

// Every row starts from a matching scope and proof, applies its change, and checks both the
// returned outcome and whether the scope became current.
TEST(RelayAuthority, AuthorizeChecksScopeProofAndBinding)
{
    struct Case {
        const char* name;
        std::function<void(VelmoraRelayScope&, VelmoraStoredDeviceProof&)> change;
        Outcome expected;
    };
    // Applies one edit to the scope's binding and the proof's binding alike, so the two still
    // match. Editing one side alone would be a mismatch, which the table expects as suspended, and
    // would not show how the value itself is judged. The scope must have a binding, since it is
    // dereferenced.
    const auto both = [](auto edit) {
        return [edit](VelmoraRelayScope& s, VelmoraStoredDeviceProof& p) {
            edit(*s.deviceBinding);
            edit(p.binding);
        };
    };
    // Pieces that disagree, or a credential that is not 64 characters of the accepted form, give
    // suspended. Pieces that agree on an unacceptable value give invalidResponse. Generations are
    // tested at both edges: 0 and 9007199254740992 are refused, while 9007199254740991, the
    // largest integer a double holds without ambiguity, is accepted.
    const std::vector<Case> cases = {
        {"well formed", [](auto&, auto&) {}, Outcome::ok},
        {"no binding", [](VelmoraRelayScope& s, auto&) { s.deviceBinding.reset(); }, Outcome::suspended},
        {"binding differs from proof", [](auto&, VelmoraStoredDeviceProof& p) { p.binding.generation = 4; },
         Outcome::suspended},
        {"account differs from owner", [](VelmoraRelayScope& s, auto&) { s.accountID = QStringLiteral("other"); },
         Outcome::suspended},
        {"endpoint differs", [](VelmoraRelayScope& s, auto&) { s.endpoint += QStringLiteral("/x"); }, Outcome::suspended},
        {"credential of 63", [](auto&, VelmoraStoredDeviceProof& p) { p.accessCredential.chop(1); }, Outcome::suspended},
        {"credential of 65", [](auto&, VelmoraStoredDeviceProof& p) { p.accessCredential += u'c'; }, Outcome::suspended},
        {"upper-case credential", [](auto&, VelmoraStoredDeviceProof& p) { p.accessCredential = QString(64, u'C'); },
         Outcome::suspended},
        {"generation 0", both([](VelmoraDeviceMemberBinding& b) { b.generation = 0; }), Outcome::invalidResponse},
        {"generation 2^53", both([](VelmoraDeviceMemberBinding& b) { b.generation = 9'007'199'254'740'992ULL; }),
         Outcome::invalidResponse},
        {"generation 2^53-1", both([](VelmoraDeviceMemberBinding& b) { b.generation = 9'007'199'254'740'991ULL; }),
         Outcome::ok},
        {"member generation 0", both([](VelmoraDeviceMemberBinding& b) { b.memberGeneration = 0; }),
         Outcome::invalidResponse},
        {"member is not the profile", both([](VelmoraDeviceMemberBinding& b) { b.memberID = QStringLiteral("phone"); }),
         Outcome::invalidResponse},
        {"short session", both([](VelmoraDeviceMemberBinding& b) { b.sessionID.chop(1); }), Outcome::invalidResponse},
        {"unknown environment", both([](VelmoraDeviceMemberBinding& b) { b.environment = QStringLiteral("staging"); }),
         Outcome::invalidResponse},
        {"account with a slash",
         [](VelmoraRelayScope& s, VelmoraStoredDeviceProof& p) {
             // All three account fields move together so that they still agree and the slash is
             // the only thing wrong. Changing accountID alone is the earlier suspended case.
             s.accountID = p.binding.ownerAccountID = s.deviceBinding->ownerAccountID = QStringLiteral("a/b");
         },
         Outcome::invalidResponse},
        {"upper-case tenant",
         [](VelmoraRelayScope& s, VelmoraStoredDeviceProof& p) {
             // toUpper alters only letters, so this row relies on kTenant containing at least one.
             s.tenantID = p.binding.relayTenantID = s.deviceBinding->relayTenantID = kTenant.toUpper();
         },
         Outcome::invalidResponse},
    };
    for (const Case& c : cases) {
        // A fresh authority per row keeps an authorization accepted by one row from influencing
        // the isCurrent check of the next.
        auto authority = VelmoraRelayAuthority::make(std::nullopt);
        const VelmoraDeviceMemberBinding b = binding(kAuthorityEndpoint);
        VelmoraRelayScope scope = scopeFor(b);
        VelmoraStoredDeviceProof proof = proofFor(b);
        c.change(scope, proof);
        EXPECT_EQ(outcomeOf(authority->authorize(scope, proof, [] { return true; })), c.expected) << c.name;
        // A refused scope must not be held. The row name is printed on failure, and EXPECT lets
        // the remaining rows run.
        EXPECT_EQ(authority->isCurrent(scope), c.expected == Outcome::ok) << c.name;
    }
}

// Both authorize calls use the same binding, so the expected account hash alone decides between
// acceptance and refusal.
TEST(RelayAuthority, QaConfigurationAdmitsOnlyTheApprovedAccount)
{
    VelmoraQAConfiguration qa;
    qa.namespace_ = QStringLiteral("fixture");
    qa.expectedAccountHash = sha256Hex("owner-1");
    const VelmoraDeviceMemberBinding b = binding(kAuthorityEndpoint);
    EXPECT_EQ(outcomeOf(VelmoraRelayAuthority::make(qa)->authorize(scopeFor(b), proofFor(b), {})), Outcome::ok);

    qa.expectedAccountHash = sha256Hex("someone-else");
    auto gated = VelmoraRelayAuthority::make(qa);
    const auto refused = gated->authorize(scopeFor(b), proofFor(b), {});
    ASSERT_EQ(outcomeOf(refused), Outcome::qaRefused);
    // The message is compared as well because qaRefused by itself does not pin down the error
    // kind.
    EXPECT_EQ(std::get<VelmoraAccountError>(refused.error()).message,
              QStringLiteral("Select the approved QA account. No account data was connected."));
    EXPECT_FALSE(gated->currentScope().has_value());
}

// The counters are cumulative. Handlers are consumed by the transition that fires them, while the
// observer stays registered and sees each later one.
TEST(RelayAuthority, EveryTransitionFiresHandlersOnceAndNotifies)
{
    VelmoraRelayScope scope;
    auto authority = authorizedAuthority(kAuthorityEndpoint, &scope);
    Counter counter;
    // Added after the fixture has already authorized, so that first transition is not counted and
    // notifications start at 0.
    authority->addObserver([&](const char* name, VelmoraRelayAuthority& from) {
        EXPECT_STREQ(name, "VelmoraRelayAuthorityDidChange");
        EXPECT_EQ(&from, authority.get());
        ++counter.notifications;
    });
    const auto access = authority->access(scope);
    ASSERT_TRUE(access.has_value());
    // ASSERT inside a lambda leaves only the lambda, so a failed registration is recorded but the
    // test carries on.
    const auto registerOne = [&] {
        ASSERT_TRUE(access->registerInvalidation([&] { ++counter.handlers; }).has_value());
    };

    // Re-authorizing with the same scope still fires and notifies.
    registerOne();
    registerOne();
    const VelmoraDeviceMemberBinding b = *scope.deviceBinding;
    ASSERT_TRUE(authority->authorize(scope, proofFor(b), {}).has_value());
    // Two registrations give two handler calls but a single notification, and none remain
    // registered afterwards.
    EXPECT_EQ(counter.handlers, 2);
    EXPECT_EQ(counter.notifications, 1);
    EXPECT_EQ(authority->registrationCount(), 0);

    // A revoke of another authorization is no transition.
    registerOne();
    VelmoraRelayScope other = scope;
    // Only the authorization identifier differs, which shows that an equal binding is not enough
    // for revoke to match.
    other.authorizationID = QUuid::createUuid();
    authority->revoke(other);
    EXPECT_EQ(counter.handlers, 2);
    EXPECT_EQ(counter.notifications, 1);
    EXPECT_TRUE(authority->isCurrent(scope));

    // The matching revoke clears and fires the remaining handler.
    authority->revoke(scope);
    EXPECT_EQ(counter.handlers, 3);
    EXPECT_EQ(counter.notifications, 2);
    EXPECT_FALSE(authority->isCurrent(scope));
    // The access object outlives the revoke but can no longer register, so no handler is accepted
    // for an authorization that has ended.
    EXPECT_FALSE(access->registerInvalidation([] {}).has_value());

    // Clear notifies even when nothing is held.
    authority->clear();
    EXPECT_EQ(counter.notifications, 3);

    // A removed registration is not called.
    ASSERT_TRUE(authority->authorize(scope, proofFor(b), {}).has_value());
    // The counter is still 3 from the earlier steps, so any call to this handler would show up as
    // 4.
    const auto id = authority->access(scope)->registerInvalidation([&] { ++counter.handlers; });
    ASSERT_TRUE(id.has_value());
    authority->removeRegistration(*id);
    authority->clear();
    EXPECT_EQ(counter.handlers, 3);
}

// Two failures are tried, a validation returning false and a malformed credential. Neither may
// fire the handler, drop its registration or displace the scope already held.
TEST(RelayAuthority, FailedAuthorizeKeepsStateAndHandlers)
{
    VelmoraRelayScope scope;
    auto authority = authorizedAuthority(kAuthorityEndpoint, &scope);
    int fired = 0;
    ASSERT_TRUE(authority->access(scope)->registerInvalidation([&] { ++fired; }).has_value());
    const VelmoraDeviceMemberBinding b = *scope.deviceBinding;
    VelmoraRelayScope next = scopeFor(b);
    EXPECT_FALSE(authority->authorize(next, proofFor(b), [] { return false; }).has_value());
    VelmoraStoredDeviceProof badProof = proofFor(b);
    badProof.accessCredential = QStringLiteral("short");
    EXPECT_FALSE(authority->authorize(next, badProof, {}).has_value());
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(authority->registrationCount(), 1);
    EXPECT_TRUE(authority->isCurrent(scope));
}

// The validation function is kept after authorize and consulted again by later queries, so
// flipping the flag changes the answers with no revoke or clear.
TEST(RelayAuthority, ValidationDecidesCurrencyWithoutAnyCall)
{
    auto authority = VelmoraRelayAuthority::make(std::nullopt);
    const VelmoraDeviceMemberBinding b = binding(kAuthorityEndpoint);
    const VelmoraRelayScope scope = scopeFor(b);
    std::atomic<bool> valid{true};
    ASSERT_TRUE(authority->authorize(scope, proofFor(b), [&] { return valid.load(); }).has_value());
    EXPECT_TRUE(authority->isCurrent(scope));
    valid = false;
    EXPECT_FALSE(authority->isCurrent(scope));
    EXPECT_FALSE(authority->currentScope().has_value());
    EXPECT_FALSE(authority->access(scope).has_value());
    EXPECT_FALSE(authority->access(kAuthorityEndpoint, kCredential).has_value());
    valid = true;
    // The false answer is not latched: the authorization was retained, and becomes current again
    // without another authorize.
    EXPECT_TRUE(authority->isCurrent(scope));
    EXPECT_EQ(authority->currentScope(), scope);
}

TEST(RelayAuthority, AccessByEndpointAndCredential)
{
    auto authority = VelmoraRelayAuthority::make(std::nullopt);
    const VelmoraDeviceMemberBinding b = binding(kAuthorityEndpoint);
    // The credential identifier was made from the endpoint as the caller will write it.
    const QString written = QStringLiteral("https://Relay.Example.com:443/");
    VelmoraRelayScope scope = scopeFor(b);
    scope.credentialID = deviceContextDigest(written, kCredential);
    ASSERT_TRUE(authority->authorize(scope, proofFor(b), {}).has_value());

    const auto access = authority->access(written, kCredential);
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(access->scope, scope);
    EXPECT_EQ(access->proof.accessCredential, kCredential);
    EXPECT_TRUE(access->isCurrent());
    // The three refusals vary one input each: the scheme, a credential of the right length but
    // other content, and the host.
    EXPECT_FALSE(authority->access(QStringLiteral("http://Relay.Example.com:443/"), kCredential).has_value());
    EXPECT_FALSE(authority->access(written, QString(64, u'd')).has_value());
    EXPECT_FALSE(authority->access(QStringLiteral("https://relay.example.org"), kCredential).has_value());
}

TEST(RelayAuthority, HandlersRunOutsideTheLockFromAnyThread)
{
    VelmoraRelayScope scope;
    auto authority = authorizedAuthority(kAuthorityEndpoint, &scope);
    const auto access = authority->access(scope);
    std::atomic<int> fired{0};
    // A handler may ask the authority again: the lock is not held while it runs.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(access->registerInvalidation([&] {
            // Also fixes the order inside clear: the scope has stopped being current before the
            // first handler runs.
            EXPECT_FALSE(authority->isCurrent(scope));
            ++fired;
        }).has_value());
    }
    // Clearing on another thread shows that handlers are not tied to the thread that registered
    // them. The join ensures clear has returned before the count is read, so all 8 calls must have
    // happened within it.
    std::thread([&] { authority->clear(); }).join();
    EXPECT_EQ(fired.load(), 8);
}

TEST(RelayAuthority, SharedInstanceIsOne)
{
    // Compares the raw pointers from two separate calls, so equal but distinct instances would
    // fail.
    EXPECT_EQ(VelmoraRelayAuthority::shared().get(), VelmoraRelayAuthority::shared().get());
}
