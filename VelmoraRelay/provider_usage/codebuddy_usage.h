#pragma once

// What the CodeBuddy client reads and writes: the signed-in session and its stored form, the token
// text rule, the service's reply envelope, token answers, the authorization answer of the browser
// sign-in, and the billing meter's resource packages as usage windows.
//
// Instants are seconds since 1970-01-01T00:00:00Z (fractions kept).

#include "VelmoraRelay/platform/expected.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/provider_usage/additional_usage_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace boost::json {
class object;
class value;
} // namespace boost::json

namespace velmora::codebuddy_usage {

// The service's public origin.
inline const QUrl kDefaultBaseURL{QStringLiteral("https://www.codebuddy.ai")};
// The keychain account of the stored session.
inline const QString kKeychainAccount = QStringLiteral("pygtmynqq-tcufp-lhrosjy-x2");
// Replies (and every answer of the sign-in) longer than this are refused before they are parsed.
inline constexpr qsizetype kMaximumReplyBytes = 2'000'000;
inline constexpr qsizetype kMaximumTokenBytes = 16'384;
inline constexpr qsizetype kMaximumUserIDBytes = 512;
inline constexpr qsizetype kMaximumStateCharacters = 512;
// The stored expiry counts from 2001-01-01T00:00:00Z.
inline constexpr double kStoredEpochOffsetSeconds = 978'307'200;

struct Session {
    RedactedString accessToken;
    std::optional<RedactedString> refreshToken;
    std::optional<double> expiresAt;
    QString userID;

    bool operator==(const Session&) const = default;
};
VELMORA_DECLARE_REDACTED_DEBUG(Session)

// The compact stored form: "accessToken", "refreshToken" (when present), "expiresAt" (seconds
// since 2001, when present) and "userID".
QByteArray encode(const Session& session);
// Reads the stored form: "accessToken" and "userID" must be texts; the two optional keys may be
// absent or null; other keys are ignored. A JSON syntax error is a json failure, anything else
// that does not fit is invalidResponse.
Expected<Session, AdditionalUsageFailure> decodeSession(QByteArrayView stored);

// A text of 1 to 16,384 UTF-8 bytes without white space or line breaks (Unicode Z, tab, LF to
// CR, NEL); none otherwise (also for a JSON value that is not a text).
std::optional<QString> validatedToken(const boost::json::value* value);
std::optional<QString> validatedToken(const QString& text);

// The "data" object of a service reply: a body over 2,000,000 bytes, a top level that is not an
// object, a "code" that is missing or not a number, or not 0, 401, 403 or 429, or code 0 without
// a "data" object is invalidResponse; 401 and 403 are needsAuth; 429 is rateLimited 300 s. A JSON
// syntax error is a json failure.
Expected<boost::json::object, AdditionalUsageFailure> payload(QByteArrayView body);

// A JSON body read whole, capped at 2,000,000 bytes (invalidResponse): the object of a sign-in
// answer that is judged before the envelope; a top level that is not an object is invalidResponse.
Expected<boost::json::object, AdditionalUsageFailure> objectBody(QByteArrayView body);

// The session of a token answer ("data" object), for the user identifier, at `now`. Every check
// that fails is needsAuth: the access token's text rule, the identifier (1 to 512 UTF-8 bytes,
// no control or format character), a "domain" other than the service host. The expiry is
// "expiresAt" (milliseconds since 1970) when positive, else `now` plus a positive "expiresIn"
// (seconds), else none; an unusable refresh token is left out.
Expected<Session, AdditionalUsageError> session(const boost::json::object& answer, const QString& userID, double now,
                                                const QString& serviceHost);

struct Authorization {
    QUrl pageURL;
    QString state;
};
// The page and state of the sign-in's authorization answer ("data" object): an https page on the
// service host (no other port than 443, no user or password) and a state that passes the token
// rule and is at most 512 characters; invalidResponse otherwise.
Expected<Authorization, AdditionalUsageError> authorization(const boost::json::object& answer,
                                                            const QString& serviceHost);

// A JSON value as an instant: a number of milliseconds since 1970 (above 0 and below 10^13), an
// RFC 3339 text with or without fractional seconds, or "yyyy-MM-dd HH:mm:ss" in Asia/Shanghai.
std::optional<double> date(const boost::json::value* value);
// A JSON number, or a text that is a decimal number as a whole, finite and within 0 ... 10^9.
std::optional<double> amount(const boost::json::value* value);

// The billing meter's reply as 1 to 12 windows: one per package of status 0 or 3 that has not
// ended, "subscription" packages first. The envelope's failures pass on; a broken layout or a
// package with a bad unit, capacity, remainder or name is invalidResponse; no window or more than
// 12 is unavailable.
Expected<QList<AdditionalUsageWindow>, AdditionalUsageFailure> windows(QByteArrayView body, double now);

} // namespace velmora::codebuddy_usage
