#pragma once

// Helpers shared by the hook installers (not part of the public interface).

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/jsonc_document.h"
#include "VelmoraRelay/platform/config_file_replace.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <QList>
#include <QString>
#include <QStringDecoder>

#include <string_view>

namespace velmora::agent_activity_configuration_detail {

using Failure = AgentActivityConfigurationFailure;
template <class T>
using Result = Expected<T, AgentConfigurationError>;

inline Unexpected<AgentConfigurationError> fail(Failure failure)
{
    return unexpected(AgentConfigurationError::failure(failure));
}

// Every character as written: a U+FEFF at the start is part of the text (a member name, a
// value), not a byte order mark to drop.
inline QString toQString(std::string_view text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

inline std::string toStd(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// The value with every string in the current hook command form
// (AgentActivityConfiguration::inCurrentCommandForm).
boost::json::value withCurrentHookCommands(const boost::json::value& value);

// Equality of JSON values as the settings files mean it: objects by members regardless of order,
// arrays element by element, numbers by numeric value (an integer equals a floating-point number
// of the same value), Booleans only equal Booleans.
bool jsonEqual(const boost::json::value& a, const boost::json::value& b);

// A number or a Boolean counted as true: the Boolean true, or a number exactly equal to 1.
bool isTruthy(const boost::json::value* value);

// The string value of a member, when the member is a string.
std::optional<QString> stringMember(const boost::json::object& object, std::string_view key);

// An array whose every element is an object.
bool isArrayOfObjects(const boost::json::value& value);

// Reads a JSON-with-comments file into its document and its top-level object; empty bytes read
// as "{}". A document that is not an object at the top level is `invalid`.
struct ParsedJSONCFile {
    JSONCDocument document;
    boost::json::object root;
    // No bytes at all: the file is new.
    bool isNew = false;
    // The bytes are exactly what writing the root whole gives (a file this system wrote whole).
    bool isWrittenWhole = false;
};
Result<ParsedJSONCFile> parseJSONCFile(const QByteArray& bytes);

// Writes the root back: whole for a new file and for one that was written whole, else by splicing
// the named members so that every other byte stays. Either way the result is read again and must
// hold exactly the old members with the named ones taken from `root`; otherwise
// `unsupportedFormat`.
Result<QByteArray> writeJSONCFile(const ParsedJSONCFile& file, const boost::json::object& root,
                                  const QStringList& replacedMembers);

// The same check on bytes from elsewhere: they read as JSON with comments and hold `expected`.
Result<void> verifyJSONCOutput(const QByteArray& bytes, const boost::json::object& expected);

// A removal that leaves a file written whole by this system with nothing but `ownMembers` (each
// equal to the given value, or absent): the file has nothing of the user's and goes.
bool holdsNothingOfTheUser(const ParsedJSONCFile& file, const boost::json::object& root,
                           const boost::json::object& ownMembers);

// A JSON string literal (slashes not escaped).
QString jsonStringLiteral(const QString& text);

// One entry below a folder, by its path relative to the folder ("a/b"), and what lstat says of it.
struct TreeEntry {
    QString relativePath;
    PathStatus status;
};

// Every entry below `root`, hidden ones included, without following symbolic links (a link is
// listed, not entered). Fails with the errno of a folder that cannot be read.
Expected<QList<TreeEntry>> walkTree(const QString& root);

} // namespace velmora::agent_activity_configuration_detail
