#include "VelmoraRelay/provider_usage/additional_usage_credential_reader.h"

#include "VelmoraRelay/platform/atomic_file.h"
#include "VelmoraRelay/platform/bookmark.h"
#include "VelmoraRelay/platform/json.h"
#include "VelmoraRelay/platform/sqlite_library.h"
#include "VelmoraRelay/provider_usage/additional_usage_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>


#include <algorithm>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace velmora::additional_usage_credential {

namespace {

using boost::json::object;
using boost::json::value;

const QString kGlmUsagePath = QStringLiteral("api/monitor/usage/quota/limit");

AdditionalUsageFailure needsAuth() { return AdditionalUsageFailure(AdditionalUsageError::needsAuth()); }
AdditionalUsageFailure needsSetup() { return AdditionalUsageFailure(AdditionalUsageError::needsSetup()); }

const object kEmptyObject;

const object& objectAt(const object& parent, std::string_view key)
{
    const value* v = parent.if_contains(key);
    return v && v->is_object() ? v->get_object() : kEmptyObject;
}

QString keyText(boost::json::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

QUrl appendingPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    return url;
}

AdditionalUsageCredential glmCredential(const QString& token, const QUrl& base)
{
    return AdditionalUsageCredential{RedactedString(token), appendingPath(base, kGlmUsagePath),
                                     QStringLiteral("Authorization"), QString()};
}

// SQLite's own open blocks on a FIFO: the database and the files SQLite opens beside it must be
// regular files.
bool isRegularDatabase(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QByteArray companion = native + suffix;
        if (::lstat(companion.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return false;
    }
    return true;
}

std::optional<QString> cursorValue(sqlite3* db, const char* key)
{
    const SqliteFunctions& sqliteApi = sqlite();
    sqlite3_stmt* statement = nullptr;
    if (sqliteApi.sqlite3_prepare_v2(db, "SELECT value FROM ItemTable WHERE key = ?", -1, &statement, nullptr)
        != SQLITE_OK) {
        sqliteApi.sqlite3_finalize(statement);
        return std::nullopt;
    }
    std::optional<QString> result;
    if (sqliteApi.sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK
        && sqliteApi.sqlite3_step(statement) == SQLITE_ROW
        && sqliteApi.sqlite3_column_type(statement, 0) == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqliteApi.sqlite3_column_text(statement, 0));
        const int size = sqliteApi.sqlite3_column_bytes(statement, 0);
        result = tokenText(QString::fromUtf8(text, size));
    }
    sqliteApi.sqlite3_finalize(statement);
    return result;
}

Expected<AdditionalUsageCredential, AdditionalUsageFailure> glmFromClaudeSettings(const object& root,
                                                                                const AdditionalUsageServiceBases& bases)
{
    const object& env = objectAt(root, "env");
    const auto base = glmBaseURL(env.if_contains("ANTHROPIC_BASE_URL"), bases);
    if (!base)
        return unexpected(needsAuth());
    auto token = tokenText(env.if_contains("ANTHROPIC_AUTH_TOKEN"));
    if (!token)
        token = tokenText(env.if_contains("ANTHROPIC_API_KEY"));
    if (!token)
        return unexpected(needsAuth());
    return glmCredential(*token, *base);
}

Expected<AdditionalUsageCredential, AdditionalUsageFailure> glmFromZcodeConfig(const object& root,
                                                                             const AdditionalUsageServiceBases& bases)
{
    const object& providers = objectAt(root, "provider");
    std::vector<const boost::json::key_value_pair*> members;
    for (const auto& member : providers)
        members.push_back(&member);
    // Ascending text order of the names.
    std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
        return keyText(a->key()) < keyText(b->key());
    });
    for (const auto* member : members) {
        const QString name = keyText(member->key());
        if (!name.startsWith(QLatin1String("builtin:")) || !name.endsWith(QLatin1String("-coding-plan")))
            continue;
        if (!member->value().is_object())
            continue;
        const object& entry = member->value().get_object();
        const value* enabled = entry.if_contains("enabled");
        if (!enabled || !enabled->is_bool() || !enabled->get_bool())
            continue;
        const value* options = entry.if_contains("options");
        if (!options || !options->is_object())
            continue;
        const auto base = glmBaseURL(options->get_object().if_contains("baseURL"), bases);
        const auto token = tokenText(options->get_object().if_contains("apiKey"));
        if (base && token)
            return glmCredential(*token, *base);
    }
    return unexpected(needsAuth());
}

Expected<AdditionalUsageCredential, AdditionalUsageFailure> glmFromOpenCodeAuth(const object& root,
                                                                              const AdditionalUsageServiceBases& bases)
{
    for (const char* name : {"zai-coding-plan", "zai", "z-ai", "z.ai", "zhipu", "zhipuai"}) {
        const auto key = openCodeKey(root.if_contains(name));
        if (!key)
            continue;
        const bool mainland = std::string_view(name).starts_with("zhipu");
        return glmCredential(*key, mainland ? bases.glmMainland : bases.glmInternational);
    }
    return unexpected(needsAuth());
}

} // namespace

std::optional<QString> tokenText(const QString& text)
{
    if (text.trimmed().isEmpty() || text.startsWith(QLatin1String("enc:")) || text.contains(QLatin1Char('\r'))
        || text.contains(QLatin1Char('\n')))
        return std::nullopt;
    return text;
}

std::optional<QString> tokenText(const value* v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    return tokenText(QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size())));
}

std::optional<QUrl> glmBaseURL(const value* v, const AdditionalUsageServiceBases& bases)
{
    if (!v || !v->is_string())
        return std::nullopt;
    const QUrl url(QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userName().isEmpty()
        || !url.password().isEmpty() || url.port() != -1)
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host == bases.glmInternational.host().toLower())
        return bases.glmInternational;
    if (host == bases.glmMainland.host().toLower())
        return bases.glmMainland;
    return std::nullopt;
}

std::optional<QString> openCodeKey(const value* v)
{
    if (const auto text = tokenText(v))
        return text;
    if (!v || !v->is_object())
        return std::nullopt;
    const object& entry = v->get_object();
    if (const value* type = entry.if_contains("type")) {
        if (!type->is_string() || type->get_string() != "api")
            return std::nullopt;
    }
    for (const char* key : {"key", "apiKey", "api_key"}) {
        if (const auto text = tokenText(entry.if_contains(key)))
            return text;
    }
    return std::nullopt;
}

Expected<AdditionalUsageCredential, AdditionalUsageFailure> cursor(const QString& stateDatabasePath,
                                                                   const AdditionalUsageServiceBases& bases)
{
    if (!isRegularDatabase(stateDatabasePath))
        return unexpected(needsAuth());
    const SqliteFunctions& sqliteApi = sqlite();
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(stateDatabasePath);
    if (sqliteApi.sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        sqliteApi.sqlite3_close(db);
        return unexpected(needsAuth());
    }
    sqliteApi.sqlite3_busy_timeout(db, kDatabaseBusyTimeoutMilliseconds);
    if (sqliteApi.sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqliteApi.sqlite3_close(db);
        return unexpected(needsAuth());
    }
    auto finish = [db, &sqliteApi](Expected<AdditionalUsageCredential, AdditionalUsageFailure> result) {
        sqliteApi.sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqliteApi.sqlite3_close(db);
        return result;
    };
    const auto accessToken = cursorValue(db, "cursorAuth/accessToken");
    if (!accessToken)
        return finish(unexpected(needsAuth()));
    const auto membership = cursorValue(db, "cursorAuth/stripeMembershipAuthId");
    if (!membership)
        return finish(unexpected(needsAuth()));
    // The value goes into a cookie: a ";" would start another one.
    if (accessToken->contains(QLatin1Char(';')) || membership->contains(QLatin1Char(';')))
        return finish(unexpected(needsAuth()));
    return finish(AdditionalUsageCredential{RedactedString(*membership + QStringLiteral("::") + *accessToken),
                                            appendingPath(bases.cursor, QStringLiteral("api/usage-summary")),
                                            QStringLiteral("Cookie"), QStringLiteral("WorkosCursorSessionToken=")});
}

Expected<AdditionalUsageCredential, AdditionalUsageFailure> fromFileData(QByteArrayView data,
                                                                         AdditionalUsageProvider provider,
                                                                         AdditionalUsageSource source,
                                                                         const AdditionalUsageServiceBases& bases)
{
    if (!additional_usage_provider::supports(provider, source))
        return unexpected(needsSetup());
    const auto parsed = additional_usage_reading::jsonObject(data);
    if (!parsed)
        return unexpected(parsed.error());
    const object& root = *parsed;

    switch (provider) {
    case AdditionalUsageProvider::glm:
        switch (source) {
        case AdditionalUsageSource::claudeSettings:
            return glmFromClaudeSettings(root, bases);
        case AdditionalUsageSource::zcodeConfig:
            return glmFromZcodeConfig(root, bases);
        case AdditionalUsageSource::zcodeCredentials: {
            const auto token = tokenText(root.if_contains("oauth:zai:access_token"));
            if (!token)
                return unexpected(needsAuth());
            return glmCredential(*token, bases.glmInternational);
        }
        case AdditionalUsageSource::openCodeAuth:
            return glmFromOpenCodeAuth(root, bases);
        default:
            return unexpected(needsSetup());
        }
    case AdditionalUsageProvider::opencode: {
        const auto key = openCodeKey(root.if_contains("opencode-go"));
        if (!key)
            return unexpected(needsAuth());
        return AdditionalUsageCredential{RedactedString(*key), appendingPath(bases.openCode, QStringLiteral("zen/go/v1/usage")),
                                         QStringLiteral("Authorization"), QStringLiteral("Bearer ")};
    }
    default:
        return unexpected(needsSetup());
    }
}

Expected<AdditionalUsageCredential, AdditionalUsageFailure> read(const AdditionalUsageAccess& access,
                                                                 AdditionalUsageProvider provider,
                                                                 const AdditionalUsageServiceBases& bases)
{
    if (!additional_usage_provider::supports(provider, access.source) || !access.bookmark)
        return unexpected(needsSetup());
    const auto resolved = resolveBookmark(*access.bookmark);
    if (!resolved)
        return unexpected(AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::file, resolved.error().message,
                                                        resolved.error().code));
    if (resolved->stale)
        return unexpected(needsSetup());
    if (!startAccessing(resolved->path))
        return unexpected(AdditionalUsageFailure::other(
            AdditionalUsageFailure::Origin::file, QStringLiteral("Cannot read %1").arg(resolved->path), EACCES));
    // A granted item may be a link (a settings file kept with the user's dotfiles): its target is read.
    const QString target = QFileInfo(resolved->path).canonicalFilePath();
    Expected<AdditionalUsageCredential, AdditionalUsageFailure> result = unexpected(needsSetup());
    if (access.source == AdditionalUsageSource::cursorStorage) {
        result = cursor(QDir(target).filePath(QStringLiteral("state.vscdb")), bases);
    } else {
        const auto bytes = readFile(target, kMaximumCredentialFileBytes);
        if (!bytes)
            result = unexpected(AdditionalUsageFailure::other(AdditionalUsageFailure::Origin::file, bytes.error().message,
                                                              bytes.error().code));
        else
            result = fromFileData(*bytes, provider, access.source, bases);
    }
    stopAccessing(resolved->path);
    return result;
}

} // namespace velmora::additional_usage_credential
