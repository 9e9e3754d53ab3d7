#include "VelmoraRelay/provider_usage/codebuddy_usage.h"

#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/text_cuts.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace velmora {

namespace codebuddy_usage {

VELMORA_DEFINE_REDACTED_DEBUG(Session)

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

AdditionalUsageFailure failure(AdditionalUsageError error) { return AdditionalUsageFailure(error); }

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

QString text(const boost::json::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::optional<QString> textAt(const object& parent, std::string_view key)
{
    const value* v = parent.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return text(v->get_string());
}

const QTimeZone& shanghai()
{
    static const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    return zone;
}

bool hasControlCharacter(const QString& s)
{
    for (const char32_t c : s.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

Expected<object, AdditionalUsageFailure> parseObject(QByteArrayView body)
{
    if (body.size() > kMaximumReplyBytes)
        return unexpected(failure(AdditionalUsageError::invalidResponse()));
    return additional_usage_reading::jsonObject(body);
}

} // namespace

QByteArray encode(const Session& session)
{
    object stored;
    stored["accessToken"] = view(session.accessToken.reveal().toUtf8());
    if (session.refreshToken)
        stored["refreshToken"] = view(session.refreshToken->reveal().toUtf8());
    if (session.expiresAt)
        stored["expiresAt"] = *session.expiresAt - kStoredEpochOffsetSeconds;
    stored["userID"] = view(session.userID.toUtf8());
    return json::write(value(std::move(stored))).value_or(QByteArray());
}

Expected<Session, AdditionalUsageFailure> decodeSession(QByteArrayView stored)
{
    auto parsed = parseObject(stored);
    if (!parsed)
        return unexpected(parsed.error());
    const object& root = *parsed;
    const auto accessToken = textAt(root, "accessToken");
    const auto userID = textAt(root, "userID");
    if (!accessToken || !userID)
        return unexpected(failure(AdditionalUsageError::invalidResponse()));
    Session session;
    session.accessToken = RedactedString(*accessToken);
    session.userID = *userID;
    if (const value* refresh = root.if_contains("refreshToken"); refresh && !refresh->is_null()) {
        if (!refresh->is_string())
            return unexpected(failure(AdditionalUsageError::invalidResponse()));
        session.refreshToken = RedactedString(text(refresh->get_string()));
    }
    if (const value* expiry = root.if_contains("expiresAt"); expiry && !expiry->is_null()) {
        const auto seconds = additional_usage_reading::number(expiry);
        if (!seconds)
            return unexpected(failure(AdditionalUsageError::invalidResponse()));
        session.expiresAt = *seconds + kStoredEpochOffsetSeconds;
    }
    return session;
}

std::optional<QString> validatedToken(const QString& token)
{
    const qsizetype bytes = token.toUtf8().size();
    if (bytes < 1 || bytes > kMaximumTokenBytes)
        return std::nullopt;
    for (const char32_t c : token.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Separator_Space || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph || c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85)
            return std::nullopt;
    }
    return token;
}

std::optional<QString> validatedToken(const value* v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    return validatedToken(text(v->get_string()));
}

Expected<object, AdditionalUsageFailure> objectBody(QByteArrayView body) { return parseObject(body); }

Expected<object, AdditionalUsageFailure> payload(QByteArrayView body)
{
    auto parsed = parseObject(body);
    if (!parsed)
        return parsed;
    const auto code = additional_usage_reading::number(parsed->if_contains("code"));
    if (!code)
        return unexpected(failure(AdditionalUsageError::invalidResponse()));
    if (*code == 401 || *code == 403)
        return unexpected(failure(AdditionalUsageError::needsAuth()));
    if (*code == 429)
        return unexpected(failure(AdditionalUsageError::rateLimited(300)));
    if (*code != 0)
        return unexpected(failure(AdditionalUsageError::invalidResponse()));
    value* data = parsed->if_contains("data");
    if (!data || !data->is_object())
        return unexpected(failure(AdditionalUsageError::invalidResponse()));
    return std::move(data->get_object());
}

Expected<Session, AdditionalUsageError> session(const object& answer, const QString& userID, double now,
                                                const QString& serviceHost)
{
    const auto accessToken = validatedToken(answer.if_contains("accessToken"));
    if (!accessToken)
        return unexpected(AdditionalUsageError::needsAuth());
    const qsizetype idBytes = userID.toUtf8().size();
    if (idBytes < 1 || idBytes > kMaximumUserIDBytes || hasControlCharacter(userID))
        return unexpected(AdditionalUsageError::needsAuth());
    if (const value* domain = answer.if_contains("domain")) {
        if (!domain->is_string() || text(domain->get_string()) != serviceHost)
            return unexpected(AdditionalUsageError::needsAuth());
    }
    Session result;
    result.accessToken = RedactedString(*accessToken);
    result.userID = userID;
    const auto expiresAt = additional_usage_reading::number(answer.if_contains("expiresAt"));
    const auto expiresIn = additional_usage_reading::number(answer.if_contains("expiresIn"));
    if (expiresAt && *expiresAt > 0)
        result.expiresAt = *expiresAt / 1000;
    else if (expiresIn && *expiresIn > 0)
        result.expiresAt = now + *expiresIn;
    if (const auto refresh = validatedToken(answer.if_contains("refreshToken")))
        result.refreshToken = RedactedString(*refresh);
    return result;
}

Expected<Authorization, AdditionalUsageError> authorization(const object& answer, const QString& serviceHost)
{
    const auto page = textAt(answer, "authUrl");
    if (!page)
        return unexpected(AdditionalUsageError::invalidResponse());
    const QUrl url(*page, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host() != serviceHost ||
        (url.port() != -1 && url.port() != 443) || !url.userName().isEmpty() || !url.password().isEmpty())
        return unexpected(AdditionalUsageError::invalidResponse());
    const auto state = validatedToken(answer.if_contains("state"));
    if (!state || graphemeCount(*state) > kMaximumStateCharacters)
        return unexpected(AdditionalUsageError::invalidResponse());
    return Authorization{url, *state};
}

std::optional<double> date(const value* v)
{
    if (!v)
        return std::nullopt;
    if (const auto n = additional_usage_reading::number(v)) {
        if (*n > 0 && *n < 10'000'000'000'000.0)
            return *n / 1000;
        return std::nullopt;
    }
    if (!v->is_string())
        return std::nullopt;
    if (const auto moment = additional_usage_reading::date(v))
        return moment;
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    const QString s = text(v->get_string());
    if (!pattern.match(s).hasMatch())
        return std::nullopt;
    QDateTime local = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid() || !shanghai().isValid())
        return std::nullopt;
    const QDateTime zoned(local.date(), local.time(), shanghai());
    // A wall time that does not exist there (a skipped hour) is refused, not moved.
    if (!zoned.isValid() || zoned.time() != local.time() || zoned.date() != local.date())
        return std::nullopt;
    return double(zoned.toMSecsSinceEpoch()) / 1000;
}

std::optional<double> amount(const value* v)
{
    if (!v)
        return std::nullopt;
    std::optional<double> result = additional_usage_reading::number(v);
    if (!result && v->is_string()) {
        // The whole text must be the number: no blanks around it, no hexadecimal form.
        std::string_view digits(v->get_string().data(), v->get_string().size());
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        double parsed = 0;
        if (!digits.empty() && digits.front() != '+') {
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
            if (error == std::errc() && end == digits.data() + digits.size())
                result = parsed;
        }
    }
    if (!result || !std::isfinite(*result) || *result < 0 || *result > 1'000'000'000)
        return std::nullopt;
    return result;
}

Expected<QList<AdditionalUsageWindow>, AdditionalUsageFailure> windows(QByteArrayView body, double now)
{
    auto data = payload(body);
    if (!data)
        return unexpected(data.error());
    const auto invalid = [] { return unexpected(failure(AdditionalUsageError::invalidResponse())); };

    const value* response = data->if_contains("Response");
    if (!response || !response->is_object() || response->get_object().empty() ||
        response->get_object().contains("Error"))
        return invalid();
    const value* list = response->get_object().if_contains("Data");
    if (!list || !list->is_object())
        return invalid();
    const value* accounts = list->get_object().if_contains("Accounts");
    if (!accounts || !accounts->is_array() || accounts->get_array().size() > 200)
        return invalid();
    const array& packages = accounts->get_array();
    for (const value& package : packages) {
        if (!package.is_object())
            return invalid();
    }
    const auto total = additional_usage_reading::number(list->get_object().if_contains("TotalCount"));
    if (!total || *total != double(packages.size()))
        return invalid();

    QList<AdditionalUsageWindow> out;
    for (const value& element : packages) {
        const object& package = element.get_object();
        const auto status = additional_usage_reading::number(package.if_contains("Status"));
        if (!status || (*status != 0 && *status != 3))
            continue;
        const auto unit = textAt(package, "CapacityUnit");
        if (!unit || (unit->toLower() != QLatin1String("credit") && unit->toLower() != QLatin1String("credits")))
            return invalid();
        const auto capacity = amount(package.if_contains("CycleCapacitySizePrecise"));
        if (!capacity || *capacity <= 0)
            return invalid();
        const auto remainder = amount(package.if_contains("CycleCapacityRemainPrecise"));
        if (!remainder || *remainder > *capacity)
            return invalid();
        const auto name = textAt(package, "PackageName");
        if (!name || name->isEmpty())
            return invalid();

        const auto deductionEnd = date(package.if_contains("DeductionEndTime"));
        if (deductionEnd && *deductionEnd <= now)
            continue;
        const auto cycleStart = date(package.if_contains("CycleStartTime"));
        const auto cycleEnd = date(package.if_contains("CycleEndTime"));
        const auto capacityType = additional_usage_reading::number(package.if_contains("CapacityType"));

        std::optional<double> reset;
        if (cycleEnd && capacityType && (*capacityType == 2 || *capacityType == 4) && deductionEnd &&
            *deductionEnd > *cycleEnd)
            reset = *cycleEnd + 1;
        bool monthly = false;
        if (reset && cycleStart) {
            const auto startMs = qint64(std::floor(*cycleStart * 1000));
            const QDateTime start = QDateTime::fromMSecsSinceEpoch(startMs, shanghai());
            const double monthMs = double(start.addMonths(1).toMSecsSinceEpoch() - startMs);
            monthly = *reset == *cycleStart + monthMs / 1000;
        }

        AdditionalUsageWindow window;
        window.id = QStringLiteral("codebuddy-%1").arg(out.size());
        window.label = *name;
        window.usedPercent = (*capacity - *remainder) / *capacity * 100;
        window.resetsAt = reset;
        if (monthly) {
            window.horizon = CodexUsageHorizon::month;
            window.durationMinutes = std::int64_t(std::trunc((*reset - *cycleStart) / 60));
        }
        window.usedAmount = *capacity - *remainder;
        window.totalAmount = *capacity;
        window.unit = AgentUsageQuotaUnit::credits;
        if (!reset)
            window.expiresAt = deductionEnd;
        out.append(std::move(window));
    }
    if (out.isEmpty() || out.size() > 12)
        return unexpected(failure(AdditionalUsageError::unavailable()));
    std::stable_sort(out.begin(), out.end(), [](const AdditionalUsageWindow& a, const AdditionalUsageWindow& b) {
        const bool aFirst = a.label.contains(QLatin1String("subscription"), Qt::CaseInsensitive);
        const bool bFirst = b.label.contains(QLatin1String("subscription"), Qt::CaseInsensitive);
        return aFirst && !bFirst;
    });
    return out;
}

} // namespace codebuddy_usage

} // namespace velmora
