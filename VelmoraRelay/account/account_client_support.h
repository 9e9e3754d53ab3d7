#pragma once

// Shared by the identity calls and the bridge account calls of the account client.

#include "VelmoraRelay/account/velmora_account_failure.h"
#include "VelmoraRelay/account/velmora_account_url_session.h"

#include "VelmoraRelay/platform/json_coding.h"

#include <qcoro/qcorofwd.h>

#include <initializer_list>
#include <optional>
#include <utility>

#include "VelmoraRelay/account/velmora_account_client.h"

namespace velmora::account_client_detail {

using Client = VelmoraAccountClient;
using Authentication = VelmoraAccountAuthentication;
template <class T>
using Result = VelmoraAccountClient::Result<T>;

// The form text of the pairs, each name and value percent-encoded (only unreserved characters
// stay as they are, so "+", "&" and "=" in a value survive).
QByteArray formEncoded(std::initializer_list<std::pair<QByteArray, QString>> items);

// Sends the request with the application attestation header when a token is to be had.
QCoro::Task<Expected<RelayResponse, VelmoraAccountFailure>> sendWithAttestation(VelmoraAccountURLSession session, RelayRequest request);

// The value the reader makes of the object, or nothing when it is no object or the reader finds a
// key missing or of another type.
template <class Reader>
auto decodeWith(const boost::json::value& value, Reader reader)
    -> std::optional<decltype(reader(std::declval<const json::KeyedDecoder&>()))>
{
    try {
        return reader(json::Decoder(value).object());
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace velmora::account_client_detail
