#pragma once

// The account connection of this computer, run by the account session after every sign-in, the
// launch restore and every device refresh (its connect step). It brings the local device records
// in line with the signed-in account, finishes the revocations left over from earlier sign-ins,
// publishes the account's relays and devices, registers this computer as the publisher of its
// own relay when needed, binds the relay lifecycle to it and says that it is available.
//
// Everything runs on the main thread; the keychain work is the local device records' own. After
// every suspension the session's generation is checked again: a superseded connection stops with
// `operationSuperseded` and stores nothing more.

#include "VelmoraRelay/account/velmora_account_session.h"

#include <QPointer>

namespace velmora {

struct VelmoraDeviceConnection {
    using Authentication = VelmoraAccountSession::Authentication;
    using Generation = VelmoraAccountSession::Generation;
    template <class T>
    using Result = VelmoraAccountSession::Result<T>;

    // The connect step of `session` (which outlives nothing it starts: a connection whose session
    // went away ends superseded).
    static VelmoraAccountSession::ConnectStep connectStep(VelmoraAccountSession* session);

    // True: connected. False: this device found itself signed out by another device.
    static QCoro::Task<Result<bool>> connectAccount(QPointer<VelmoraAccountSession> session,
                                                    Authentication authentication, Generation generation,
                                                    std::optional<Authentication> previous);

    // The registration body of `record` with the metadata's texts, cut to 80, 64 and 64
    // characters; the credential goes only as the SHA-256 of its text.
    static VelmoraRegisterDeviceRequest registrationRequest(const VelmoraLocalDeviceRecord& record,
                                                            const QString& environment,
                                                            const VelmoraDeviceMetadata& metadata);
};

} // namespace velmora
