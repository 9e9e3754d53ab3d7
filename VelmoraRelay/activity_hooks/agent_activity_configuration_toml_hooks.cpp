/*
 * Installs, renews or removes one marked block of "[[hooks]]" entries in a TOML file and leaves
 * the user's other text in place. updatedKimiConfiguration drives it all: it finds the block by
 * its markers, proves it unedited by rebuilding it with tomlHookBlock and comparing the text, cuts
 * it out, and for an install appends a new one. An empty "hooks" line that would clash with the
 * block is taken out and remembered inside it, so that a removal can put it back.
 * validateTOMLSubset checks the text before and after the change. Whatever cannot be understood
 * ends in an error, with no bytes to write.
 */
#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace velmora {

using namespace agent_activity_configuration_detail;

namespace {

// Followed by the Base64 of the line taken out. tomlHookBlock writes it and
// updatedKimiConfiguration looks for it, so a changed prefix would make blocks already in users'
// files fail the comparison.
const QLatin1String kPreviousLinePrefix("# Velmora previous empty hooks: ");
// Used for writing the commands and for finding the first one again, so both sides depend on this
// exact spacing.
const QLatin1String kCommandLinePrefix("command = ");

// Blocks written with these lists are recognised (and replaced by the installed form).
const QStringList& earlierFullEvents()
{
    // The order counts as much as the names: blocks are compared as whole texts, so a reordered
    // list no longer recognises a block written with it.
    static const QStringList events{
        QStringLiteral("SessionStart"),      QStringLiteral("UserPromptSubmit"), QStringLiteral("PreToolUse"),
        QStringLiteral("PostToolUse"),       QStringLiteral("Stop"),             QStringLiteral("TurnStarted"),
        QStringLiteral("PermissionRequest"), QStringLiteral("PermissionResult"), QStringLiteral("StopFailure"),
        QStringLiteral("Interrupt"),         QStringLiteral("SessionEnd"),       QStringLiteral("SessionHeartbeat"),
    };
    return events;
}

QStringList earlierEventsWithoutHeartbeat()
{
    // A copy, so the removal leaves the shared static list as it is.
    QStringList events = earlierFullEvents();
    events.removeAll(QStringLiteral("SessionHeartbeat"));
    return events;
}

const QRegularExpression& rootAreaEnd()
{
    // A line opening with "[" ends the root area. The inner line of a multi-line array can match
    // too, but validateTOMLSubset later refuses such an array at its first line.
    static const QRegularExpression pattern(QStringLiteral("(?m)^[ \\t]*\\["));
    return pattern;
}

const QRegularExpression& emptyHooksLine()
{
    // Takes the trailing comment and the line feed along, so that cutting the match leaves no
    // empty line behind. The "$" covers a last line without a line feed.
    static const QRegularExpression pattern(
        QStringLiteral("(?m)^[ \\t]*hooks[ \\t]*=[ \\t]*\\[[ \\t]*\\][ \\t]*(?:#[^\\n]*)?(?:\\n|$)"));
    return pattern;
}

const QRegularExpression& rootHooksAssignment()
{
    // Matches an assignment of any value. It is consulted after the empty line has been cut, so
    // what it still finds is a value that "[[hooks]]" would redefine.
    static const QRegularExpression pattern(QStringLiteral("(?m)^[ \\t]*hooks\\s*="));
    return pattern;
}

const QRegularExpression& hooksTable()
{
    // The user's own "[[hooks]]" does not match, since entries can be added to an array of tables.
    // A spaced "[ hooks ]" slips past here, but on an install the last validateTOMLSubset pass
    // refuses it as the same name with two kinds.
    static const QRegularExpression pattern(QStringLiteral("(?m)^[ \\t]*\\[hooks\\]"));
    return pattern;
}

// Definitions below "hooks" make it a plain table, which the appended array of tables would then
// redefine: a dotted root key "hooks.x = ..." or a header "[hooks.x]" or "[[hooks.x]]".
const QRegularExpression& rootHooksDottedKey()
{
    static const QRegularExpression pattern(QStringLiteral("(?m)^[ \\t]*hooks[ \\t]*\\."));
    return pattern;
}

const QRegularExpression& hooksSubTable()
{
    // Searched in the whole text, as a header may stand anywhere. The dotted key above counts in
    // the root area only: below "[tool]", "hooks.x" belongs to "tool".
    static const QRegularExpression pattern(QStringLiteral("(?m)^[ \\t]*\\[\\[?hooks\\."));
    return pattern;
}

qsizetype rootAreaLength(const QString& text)
{
    // Without a header the whole text is root area. For "a = 1\n[b]\n" the result is 6, the start
    // of the header line.
    const auto match = rootAreaEnd().match(text);
    return match.hasMatch() ? match.capturedStart() : text.size();
}

// The first match of the pattern that starts inside the root area.
QRegularExpressionMatch rootMatch(const QRegularExpression& pattern, const QString& text)
{
    const qsizetype root = rootAreaLength(text);
    // Looking at the first match is enough: if it starts beyond the root area, so do all later
    // ones.
    QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch() && match.capturedStart() < root)
        return match;
    return QRegularExpressionMatch();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmedBlanks(QStringView text)
{
    // Strips spaces and tabs only. QString::trimmed would also drop a no-break space after the
    // "=", which must stay so that isAcceptedValue refuses the value.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The line without its comment; none when a string stays open at the end of the line.
std::optional<QString> withoutComment(QStringView line)
{
    // Tracks which kind of TOML string the scan is in, because "#" starts a comment only outside
    // strings: from a = "x#y" # z the part up to the second "#" is kept.
    enum class State { plain, basic, literal } state = State::plain;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        switch (state) {
        case State::plain:
            if (c == u'#')
                return line.first(i).toString();
            if (c == u'"')
                state = State::basic;
            else if (c == u'\'')
                state = State::literal;
            break;
        case State::basic:
            // The escaped character is skipped, so \" does not close the string. Literal strings
            // have no escapes and end at the next single quote.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                state = State::plain;
            break;
        case State::literal:
            if (c == u'\'')
                state = State::plain;
            break;
        }
    }
    // This also turns away the opening line of a multi-line string: three quotes open, close and
    // open again, which leaves the state at basic.
    if (state != State::plain)
        return std::nullopt;
    return line.toString();
}

bool isSimpleArray(const boost::json::value& value)
{
    if (!value.is_array())
        return false;
    // Nested arrays are checked by recursion and an empty array passes. Null and objects do not,
    // since TOML has no null and writes inline tables differently.
    for (const auto& element : value.get_array()) {
        if (!(element.is_string() || element.is_number() || element.is_bool() || isSimpleArray(element)))
            return false;
    }
    return true;
}

bool isAcceptedValue(const QString& value)
{
    // Decimal numbers with optional fraction and exponent: "1_000.5e3" passes, while "007",
    // hexadecimal numbers and dates do not.
    static const QRegularExpression number(QStringLiteral(
        "^[+-]?(?:0|[1-9][0-9]*(?:_[0-9]+)*)(?:\\.[0-9]+(?:_[0-9]+)*)?(?:[eE][+-]?[0-9]+(?:_[0-9]+)*)?$"));
    if (value.startsWith(u'"')) {
        // The JSON parser stands in for a TOML one here, so text that the two read differently is
        // refused first: triple quotes, and the escape "\/", which JSON has and TOML lacks.
        if (value.contains(QLatin1String("\"\"\"")) || value.contains(QLatin1String("\\/")))
            return false;
        auto parsed = json::parse(value.toUtf8());
        return parsed && parsed->is_string();
    }
    if (value.startsWith(u'\'')) {
        // The length check comes first because a lone quote both starts and ends with one, and the
        // slice below would get a negative length.
        if (value.size() < 2 || !value.endsWith(u'\''))
            return false;
        if (value.sliced(1, value.size() - 2).contains(u'\''))
            return false;
        // TOML allows no control character except the tab in a literal string.
        for (QChar c : value) {
            if (c != u'\t' && (c.unicode() < 0x20 || c.unicode() == 0x7F))
                return false;
        }
        return true;
    }
    if (value.startsWith(u'[')) {
        if (value.contains(QLatin1String("\\/")))
            return false;
        json::ParseOptions strict;
        strict.allowFragments = false;
        auto parsed = json::parse(value.toUtf8(), strict);
        // Being an array is not enough: one holding an object or null parses as JSON and still has
        // to be refused.
        return parsed && isSimpleArray(*parsed);
    }
    if (value == u"true" || value == u"false")
        return true;
    return number.match(value).hasMatch();
}

// A dotted key as one text: its parts, bare ("a-b_1"), basic ("\"k3/x\"") or literal ('k.3'),
// joined by "." with blanks allowed around the dots. Each part is written as a JSON string, so
// that the same key always gives the same text however it was quoted, a dot inside quotes is no
// separator, and one key is a prefix of another exactly when the text plus "." is. None when the
// text is no such key.
std::optional<QString> normalizedKey(QStringView text)
{
    QStringList parts;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && isBlank(text[i]))
            ++i;
    };
    for (;;) {
        skipBlanks();
        // Reached for an empty text and for one that ends in a dot, such as "a.".
        if (i >= text.size())
            return std::nullopt;
        QString part;
        if (text[i] == u'"') {
            qsizetype end = i + 1;
            // A backslash at the very end moves the index past the text, hence ">=" in the test
            // after the loop.
            while (end < text.size() && text[end] != u'"') {
                if (text[end] == u'\\')
                    ++end;
                ++end;
            }
            if (end >= text.size())
                return std::nullopt;
            const QStringView quoted = text.sliced(i, end + 1 - i);
            if (quoted.contains(QLatin1String("\\/")))
                return std::nullopt;
            auto parsed = json::parse(quoted.toUtf8());
            if (!parsed || !parsed->is_string())
                return std::nullopt;
            part = toQString(parsed->get_string());
            i = end + 1;
        } else if (text[i] == u'\'') {
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            part = text.sliced(i + 1, end - i - 1).toString();
            for (QChar c : part) {
                if (c != u'\t' && (c.unicode() < 0x20 || c.unicode() == 0x7F))
                    return std::nullopt;
            }
            i = end + 1;
        } else {
            qsizetype end = i;
            const auto isBareKeyCharacter = [](char16_t c) {
                return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'
                       || c == u'-';
            };
            while (end < text.size() && isBareKeyCharacter(text[end].unicode()))
                ++end;
            // Neither a quote nor a bare character stands here, as in "a..b" or "é".
            if (end == i)
                return std::nullopt;
            part = text.sliced(i, end - i).toString();
            i = end;
        }
        // Quoting each part keeps its dots apart from the separators: a."b.c" becomes "a"."b.c",
        // while a.b.c becomes "a"."b"."c".
        parts << jsonStringLiteral(part);
        skipBlanks();
        if (i >= text.size())
            break;
        if (text[i] != u'.')
            return std::nullopt;
        ++i;
    }
    return parts.join(QLatin1Char('.'));
}

// A remembered line goes back at the start on a line of its own: one taken from the end of a file
// without a final line feed gets one when something follows it, so that it never runs into (or,
// with a comment, swallows) the user's first line.
QString linePuttingBack(const QString& line, const QString& following)
{
    if (line.endsWith(QLatin1Char('\n')) || following.isEmpty())
        return line;
    return line + QLatin1Char('\n');
}

} // namespace

QString AgentActivityConfiguration::hookBlockBeginMarker(const AgentHookEnvironment& environment)
{
    // The namespace is part of the marker, so a search for one block does not hit the default
    // block or that of another namespace. The end marker is chosen by the same condition, which
    // must stay the same in both.
    if (environment.qa && environment.qa->allowsProviderSetup)
        return QStringLiteral("# Velmora review ") + environment.qa->namespace_ + QStringLiteral(" hooks");
    return QStringLiteral("# Velmora activity hooks");
}

QString AgentActivityConfiguration::hookBlockEndMarker(const AgentHookEnvironment& environment)
{
    if (environment.qa && environment.qa->allowsProviderSetup)
        return QStringLiteral("# End Velmora review ") + environment.qa->namespace_ + QStringLiteral(" hooks");
    return QStringLiteral("# End Velmora activity hooks");
}

AgentActivityConfiguration::Result<QString> AgentActivityConfiguration::tomlHookBlock(
    const QString& credentialPath, const std::optional<QString>& previousEmptyHooks, const QStringList& events,
    const AgentHookEnvironment& environment)
{
    // The result must depend on nothing but the arguments: updatedKimiConfiguration calls this
    // again with values read from an existing block and expects the same text.
    auto command = hookCommand(AgentActivityIntegration::kimi, std::nullopt, credentialPath, environment);
    if (!command)
        return unexpected(command.error());
    // A JSON literal serves as a TOML basic string because its slashes stay unescaped.
    const QString commandLiteral = jsonStringLiteral(*command);
    QStringList lines{hookBlockBeginMarker(environment)};
    // Base64 keeps the line, with its quotes, comment and line feed, on a single comment line and
    // gives it back exactly.
    if (previousEmptyHooks)
        lines << kPreviousLinePrefix + QString::fromLatin1(base64Encode(previousEmptyHooks->toUtf8()));
    // Four lines for each event, so two events give ten lines with the markers, or eleven with a
    // remembered line.
    for (const QString& event : events) {
        lines << QStringLiteral("[[hooks]]") << QStringLiteral("event = \"") + event + QLatin1Char('"')
              << kCommandLinePrefix + commandLiteral << QStringLiteral("timeout = 2");
    }
    lines << hookBlockEndMarker(environment);
    // There is no line feed after the end marker. The comparison relies on that, as it cuts the
    // old block right behind the marker; the caller adds the line feed when writing.
    return lines.join(QLatin1Char('\n'));
}

AgentActivityConfiguration::Result<void> AgentActivityConfiguration::validateTOMLSubset(QStringView text)
{
    // The rules are stricter than TOML: each value must fit on one line and be of a kind
    // isAcceptedValue knows.
    const auto unsupported = [] { return fail(Failure::unsupportedFormat); };

    enum class Kind { table, arrayOfTables };
    // Remembers how each header name was used, so that "[x]" and "[[x]]" cannot both appear, in
    // either order.
    QHash<QString, Kind> kinds;
    QSet<QString> tables;
    // Full names of the assigned keys, with the prefix of their table in front and in the form
    // normalizedKey gives.
    QSet<QString> keys;
    // Name of the table the current lines belong to, empty in the root area.
    QString prefix;
    // Numbers the "[[...]]" headers. The keys of the first two entries become "hooks"#1."event"
    // and "hooks"#2."event", so that repeated entries do not count as duplicates.
    int arrays = 0;

    // True when the name lies below a key that already has a value: after "a = 1", the name a.b is
    // taken. The added dot keeps the match to whole parts.
    const auto startsWithKeyOf = [](const QString& name, const QSet<QString>& set) {
        for (const QString& key : set) {
            if (name.startsWith(key + QLatin1Char('.')))
                return true;
        }
        return false;
    };
    // The opposite direction: after "a.b = 1" the name a is already a table and can take neither a
    // value nor a header.
    const auto someKeyStartsWith = [](const QSet<QString>& set, const QString& name) {
        const QString head = name + QLatin1Char('.');
        for (const QString& key : set) {
            if (key.startsWith(head))
                return true;
        }
        return false;
    };

    for (QStringView rawLine : text.split(u'\n')) {
        const std::optional<QString> content = withoutComment(rawLine);
        if (!content)
            return unsupported();
        const QString line = content->trimmed();
        if (line.isEmpty())
            continue;

        if (line.startsWith(u'[')) {
            const bool isArray = line.startsWith(QLatin1String("[["));
            const qsizetype brackets = isArray ? 2 : 1;
            // The length is tested first so that "[" alone does not lead to a slice of negative
            // length.
            if (line.size() < 2 * brackets || !line.endsWith(isArray ? QLatin1String("]]") : QLatin1String("]")))
                return unsupported();
            const std::optional<QString> header =
                normalizedKey(QStringView(line).sliced(brackets, line.size() - 2 * brackets));
            if (!header)
                return unsupported();
            const QString name = *header;
            const Kind kind = isArray ? Kind::arrayOfTables : Kind::table;
            if (kinds.contains(name) && kinds.value(name) != kind)
                return unsupported();
            kinds.insert(name, kind);
            if (isArray) {
                // A key of that name, or one below it, makes it a value or a plain table already.
                if (keys.contains(name) || someKeyStartsWith(keys, name) || startsWithKeyOf(name, keys))
                    return unsupported();
                ++arrays;
                prefix = name + QLatin1Char('#') + QString::number(arrays);
            } else {
                // Unlike an array of tables, a plain table may be opened only once.
                if (tables.contains(name) || keys.contains(name) || someKeyStartsWith(keys, name)
                    || startsWithKeyOf(name, keys))
                    return unsupported();
                tables.insert(name);
                prefix = name;
            }
            continue;
        }

        // The "=" after the key, which may itself hold "=" inside quotes.
        qsizetype equals = -1;
        // Null while outside quotes, otherwise the quote character that will close the key part.
        // In "a=b" = 1 the first "=" is passed over and the one at index 6 is found.
        QChar quote;
        for (qsizetype k = 0; k < line.size(); ++k) {
            const QChar c = line[k];
            if (!quote.isNull()) {
                if (quote == u'"' && c == u'\\')
                    ++k;
                else if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                equals = k;
                break;
            }
        }
        if (equals < 0)
            return unsupported();
        const std::optional<QString> normalized = normalizedKey(QStringView(line).first(equals));
        if (!normalized)
            return unsupported();
        const QString key = *normalized;
        const QString qualified = prefix.isEmpty() ? key : prefix + QLatin1Char('.') + key;
        // The last test catches a key that an earlier header made a table: "[x.y]", then "[x]"
        // with "y = 1".
        if (keys.contains(qualified) || startsWithKeyOf(qualified, keys) || someKeyStartsWith(keys, qualified)
            || tables.contains(qualified))
            return unsupported();
        keys.insert(qualified);

        if (!isAcceptedValue(trimmedBlanks(QStringView(line).sliced(equals + 1))))
            return unsupported();
    }
    return {};
}

AgentActivityConfiguration::Result<QByteArray> AgentActivityConfiguration::updatedKimiConfiguration(
    const QByteArray& bytes, const std::optional<QString>& credentialPath, const AgentHookEnvironment& environment)
{
    // A present credentialPath means install or renew, an absent one means remove.
    if (bytes.size() > kMaxConfigurationBytes)
        return fail(Failure::invalid);
    // The decoder drops a byte order mark; it is put back on what is written.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fail(Failure::invalid);
    // A byte order mark stays, and a file whose every line ends in CR LF gets CR LF in our block.
    const QByteArray byteOrderMark("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(byteOrderMark);
    // With mixed line ends this is false: the text is then kept as it is and the block gets plain
    // line feeds.
    const bool crlf = text.contains(QLatin1String("\r\n")) && text.count(u'\n') == text.count(QLatin1String("\r\n"));
    if (crlf)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    const QString begin = hookBlockBeginMarker(environment);
    const QString end = hookBlockEndMarker(environment);
    // Nothing of ours to remove, so the bytes go back before any check, even when the file uses
    // TOML that validateTOMLSubset refuses.
    if (!credentialPath && !text.contains(begin))
        return bytes;

    const QStringList installed = agent_activity_integration::installedHookEventNames(AgentActivityIntegration::kimi);

    const qsizetype blockStart = text.indexOf(begin);
    if (blockStart < 0) {
        // An end marker without its beginning leaves no way to tell where our lines started, so
        // nothing is cut.
        if (text.contains(end))
            return fail(Failure::invalid);
    } else {
        const qsizetype endStart = text.indexOf(end, blockStart + begin.size());
        // With a second begin marker it would be unclear which block is ours, and cutting could
        // take user lines with it.
        if (endStart < 0 || text.indexOf(begin, blockStart + 1) >= 0)
            return fail(Failure::invalid);
        const qsizetype blockEnd = endStart + end.size();
        const QString block = text.sliced(blockStart, blockEnd - blockStart);
        const QStringList blockLines = block.split(QLatin1Char('\n'));

        // The credential file named by the block's first command.
        std::optional<QString> oldPath;
        // The first command alone supplies the path. If it is unreadable the search still stops,
        // and the block counts as edited.
        for (const QString& line : blockLines) {
            if (!line.startsWith(kCommandLinePrefix))
                continue;
            auto literal = json::parse(line.sliced(kCommandLinePrefix.size()).toUtf8());
            if (literal && literal->is_string())
                oldPath = installedCredentialPath(toQString(literal->get_string()));
            break;
        }
        if (!oldPath)
            return fail(Failure::editedOwned);

        // Stays empty when the Base64 or the UTF-8 is damaged. The rebuilt block then lacks this
        // line and does not match, so the remembered text is not lost unnoticed.
        std::optional<QString> remembered;
        for (const QString& line : blockLines) {
            if (!line.startsWith(kPreviousLinePrefix))
                continue;
            if (auto decoded = base64DecodeStrict(QStringView(line).sliced(kPreviousLinePrefix.size()))) {
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
                const QString previous = utf8(*decoded);
                if (!utf8.hasError())
                    remembered = previous;
            }
            break;
        }

        bool inInstalledForm = false;
        bool recognised = false;
        // Rebuilds the block with each known event list, the current one first. A match shows that
        // the user changed nothing in it, which is the condition for removing it.
        for (const QStringList& events : {installed, earlierFullEvents(), earlierEventsWithoutHeartbeat()}) {
            auto expected = tomlHookBlock(*oldPath, remembered, events, environment);
            if (!expected)
                return unexpected(expected.error());
            // Commands of the earlier form are ours too; the block is then written anew.
            if (*expected == inCurrentCommandForm(block)) {
                recognised = true;
                // An older command form or event list is recognised but not current, so the block
                // is renewed even when the path is unchanged.
                inInstalledForm = events == installed && *expected == block;
                break;
            }
        }
        if (!recognised)
            return fail(Failure::editedOwned);
        if (credentialPath && *credentialPath == *oldPath && inInstalledForm)
            return bytes;

        text.remove(blockStart, blockEnd - blockStart);
        // The start of the file is in the root area, where "hooks" has its meaning. On an install
        // the next step takes the line out again and it moves into the new block, so the memory
        // survives any number of renewals.
        if (remembered)
            text.prepend(linePuttingBack(*remembered, text));
    }

    std::optional<QString> removedEmptyHooks;
    // Taken out for a removal as well, since the test below would refuse it as an assignment. Only
    // one such line is set aside; a second one leads to unsupportedFormat.
    if (const auto match = rootMatch(emptyHooksLine(), text); match.hasMatch()) {
        removedEmptyHooks = match.captured(0);
        text.remove(match.capturedStart(), match.capturedLength());
    }

    if (rootMatch(rootHooksAssignment(), text).hasMatch() || hooksTable().match(text).hasMatch()
        || rootMatch(rootHooksDottedKey(), text).hasMatch() || hooksSubTable().match(text).hasMatch())
        return fail(Failure::unsupportedFormat);

    // Checks the user's text alone, before our block or the remembered line is added.
    if (auto valid = validateTOMLSubset(text); !valid)
        return unexpected(valid.error());

    if (credentialPath) {
        auto block = tomlHookBlock(*credentialPath, removedEmptyHooks, installed, environment);
        if (!block)
            return unexpected(block.error());
        // Without this the begin marker would run on behind the user's last line.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        // The block goes last because every key after a "[[hooks]]" header belongs to that entry;
        // user keys below it would change their table.
        text += *block + QLatin1Char('\n');
    } else if (removedEmptyHooks) {
        // The line returns to the start of the file, whatever place it had before.
        text.prepend(linePuttingBack(*removedEmptyHooks, text));
    }
    // What is written must itself pass the check, the own block included.
    if (auto valid = validateTOMLSubset(text); !valid)
        return unexpected(valid.error());
    // Correct for the whole text, because crlf is set only when every line end was CR LF and all
    // of them were converted above.
    if (crlf)
        text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return marked ? byteOrderMark + text.toUtf8() : text.toUtf8();
}

} // namespace velmora
