/*
 * Runs Google sign-ins started by the button and keeps them alive until they end. present()
 * registers a flight under a new generation number and starts runFlight(), which reports to the
 * host only while that number is the latest and the host still exists. Flights live in one
 * process-wide map, shared by all presenters and used without locking.
 */
#include "VelmoraRelay/account/velmora_google_sign_in_presenter.h"

#include "VelmoraRelay/account/active_sign_in_window.h"
#include "VelmoraRelay/account/velmora_google_sign_in.h"
#include "VelmoraRelay/account/velmora_url_opener.h"

#include "VelmoraRelay/platform/cancellation.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdint>
#include <map>

namespace velmora {

namespace {

struct Flight {
    // Null once the host has gone.
    VelmoraGoogleSignInHost* host = nullptr;
    std::unique_ptr<VelmoraGoogleSignIn> attempt;
    std::shared_ptr<Cancellation> cancellation;
    std::optional<QCoro::Task<void>> task;
    std::uint64_t generation = 0;
};

// The attempt in flight and the ones superseded but not yet wound down.
struct Flights {
    std::uint64_t generation = 0;
    std::map<std::uint64_t, std::unique_ptr<Flight>> running;
};

Flights& flights()
{
    static Flights instance;
    return instance;
}

QCoro::Task<void> runFlight(Flight* flight)
{
    // Copied so that the queued release below needs only the number, not the flight.
    const std::uint64_t generation = flight->generation;
    auto tokens = co_await flight->attempt->authorize(flight->cancellation.get());
    // A superseded attempt, or one whose host went meanwhile, reports nothing.
    if (flights().generation == generation && flight->host) {
        if (!tokens) {
            flight->host->setErrorMessage(tokens.error().localizedDescription());
        } else {
            co_await flight->host->completeGoogleSignIn(tokens->idToken.reveal(), tokens->accessToken.reveal());
        }
    }
    // The flight (and this coroutine's task) is released on the next turn of the event loop.
    QMetaObject::invokeMethod(
        qApp, [generation] { flights().running.erase(generation); }, Qt::QueuedConnection);
}

} // namespace

VelmoraGoogleSignInHost::~VelmoraGoogleSignInHost()
{
    for (auto& [generation, flight] : flights().running) {
        if (flight->host != this)
            continue;
        // Cleared before cancelling, so that a coroutine resumed by the cancellation finds no host
        // to report to. The loop stays valid because flights leave the map only through a queued
        // call.
        flight->host = nullptr;
        flight->cancellation->cancel();
    }
}

QString VelmoraGoogleSignInPresenter::noWindowText() { return QStringLiteral("Google sign-in could not find the active window."); }

bool VelmoraGoogleSignInPresenter::isRunning()
{
    const Flights& all = flights();
    // Numbers start at 1, so before the first press generation 0 finds nothing. Superseded flights
    // still winding down do not count.
    return all.running.contains(all.generation);
}

void VelmoraGoogleSignInPresenter::present(VelmoraGoogleSignInHost& session) const
{
    if (!activeSignInWindow()) {
        session.setErrorMessage(noWindowText());
        return;
    }
    // Under a QA configuration the press ends here silently, with no browser and no message.
    if (qaConfiguration)
        return;
    Flights& all = flights();
    if (const auto earlier = all.running.find(all.generation); earlier != all.running.end())
        earlier->second->cancellation->cancel();
    auto flight = std::make_unique<Flight>();
    flight->attempt = makeAttempt ? makeAttempt()
                                  : std::make_unique<VelmoraGoogleSignIn>(VelmoraGoogleSignInConfiguration::builtIn(),
                                                                          VelmoraAccountURLSession::shared(),
                                                                          VelmoraURLOpener::system());
    flight->cancellation = std::make_shared<Cancellation>();
    // If flight 1 ends after a second press has raised the number to 2, its comparison fails and
    // it reports nothing.
    flight->generation = ++all.generation;
    flight->host = &session;
    Flight* raw = flight.get();
    all.running.emplace(raw->generation, std::move(flight));
    // runFlight() runs at once up to its first suspension, so the flight must already be complete
    // and in the map. Even if it ends without suspending, `raw` stays valid here because its
    // release waits for the event loop.
    raw->task.emplace(runFlight(raw));
}

void presentGoogleSignIn(VelmoraGoogleSignInHost& session) { VelmoraGoogleSignInPresenter{}.present(session); }

} // namespace velmora
