/*
 * Builds form bodies for the account calls and sends their requests, adding the attestation header
 * on the way out and passing the session's answer or failure back unchanged.
 */
#include "VelmoraRelay/account/account_client_support.h"

#include <QCoroTask>

namespace velmora::account_client_detail {

QByteArray formEncoded(std::initializer_list<std::pair<QByteArray, QString>> items)
{
    QByteArray out;
    for (const auto& [name, value] : items) {
        // The separator goes before every pair but the first, so no pairs give an empty body.
        if (!out.isEmpty())
            out += '&';
        out += QByteArray(name).toPercentEncoding() + '=' + value.toUtf8().toPercentEncoding();
    }
    return out;
}

QCoro::Task<Expected<RelayResponse, VelmoraAccountFailure>> sendWithAttestation(VelmoraAccountURLSession session, RelayRequest request)
{
    // Without a token the request still goes out, just without the header.
    if (const std::optional<QString> token = session.currentAttestationToken())
        request.setHeader("X-Firebase-AppCheck", token->toUtf8());
    auto answer = co_await session.data(std::move(request));
    if (!answer)
        co_return unexpected(answer.error());
    co_return std::move(*answer);
}

} // namespace velmora::account_client_detail
