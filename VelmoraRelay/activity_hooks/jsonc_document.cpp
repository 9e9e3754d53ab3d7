#include "VelmoraRelay/activity_hooks/jsonc_document.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/model/localized_text.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace velmora {

namespace {

using namespace agent_activity_configuration_detail;

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The offset just past the string whose opening quote is at `quote`, or -1 when it does not close.
qsizetype skipString(const QByteArray& bytes, qsizetype quote)
{
    const qsizetype n = bytes.size();
    qsizetype i = quote + 1;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == '"')
            return i + 1;
        ++i;
    }
    return -1;
}

qsizetype skipWhiteSpace(const QByteArray& bytes, qsizetype i)
{
    while (i < bytes.size() && isWhiteSpace(bytes[i]))
        ++i;
    return i;
}

bool overlaps(const JSONCDocument::Range& a, const JSONCDocument::Range& b)
{
    if (a.first >= a.second || b.first >= b.second)
        return false;
    return a.first < b.second && b.first < a.second;
}

struct Replacement {
    qsizetype start;
    qsizetype end;
    QByteArray bytes;
};

QByteArray applied(const QByteArray& source, QList<Replacement> replacements)
{
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.start > b.start; });
    QByteArray result = source;
    for (const Replacement& r : replacements)
        result.replace(r.start, r.end - r.start, r.bytes);
    return result;
}

// Why a text is no JSON with comments, for the user.
enum class Reason {
    openString,
    openComment,
    notObject,
    strayComma,
    duplicateName,
    endsEarly,
    tooDeep,
    badEncoding,
    unexpected,
};

QString reasonText(Reason reason, const QString& name)
{
    switch (reason) {
    case Reason::openString:
        return localizedText(u"a string is not closed");
    case Reason::openComment:
        return localizedText(u"a block comment is not closed");
    case Reason::notObject:
        return localizedText(u"the top level is not an object");
    case Reason::strayComma:
        return localizedText(u"a comma follows no value");
    case Reason::duplicateName:
        return localizedFormat(u"the member “%@” appears twice", {name});
    case Reason::endsEarly:
        return localizedText(u"the text ends too early");
    case Reason::tooDeep:
        return localizedText(u"values are nested too deeply");
    case Reason::badEncoding:
        return localizedText(u"the text is not valid UTF-8");
    case Reason::unexpected:
        return localizedText(u"unexpected text");
    }
    return {};
}

// `invalid`, with the line and column (both counted from 1, the column in characters) of the byte
// at `offset` and the reason in its message.
Unexpected<AgentConfigurationError> invalidAt(const QByteArray& data, qsizetype offset, Reason reason,
                                              const QString& name = {})
{
    offset = std::clamp<qsizetype>(offset, 0, data.size());
    const QByteArrayView before = QByteArrayView(data).first(offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const std::int64_t line = std::count(before.begin(), before.end(), '\n') + 1;
    const std::int64_t column = QString::fromUtf8(before.sliced(lineStart)).size() + 1;
    AgentConfigurationError error = AgentConfigurationError::failure(Failure::invalid);
    error.message = localizedFormat(
        u"This configuration is not valid JSON at line %lld, column %lld: %@. The file was left unchanged.",
        {line, column, reasonText(reason, name)});
    return unexpected(std::move(error));
}

} // namespace

Expected<JSONCDocument, AgentConfigurationError> JSONCDocument::parse(const QByteArray& data)
{
    JSONCDocument document;
    document.m_source = data;
    QByteArray work = data;
    const qsizetype n = data.size();
    const qsizetype begin = data.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (qsizetype k = 0; k < begin; ++k)
        work[k] = ' ';
    const qsizetype lineFeeds = data.count('\n');
    document.m_lineEnding = lineFeeds > 0 && data.count("\r\n") == lineFeeds ? QByteArray("\r\n") : QByteArray("\n");

    if (n == begin)
        return invalidAt(data, n, Reason::endsEarly);

    // Comments, outside strings.
    bool inString = false;
    qsizetype stringStart = 0;
    qsizetype i = begin;
    while (i < n) {
        const char c = data[i];
        if (inString) {
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            if (i == n - 1)
                return invalidAt(data, i, Reason::openString);
            inString = true;
            stringStart = i;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && (data[i + 1] == '/' || data[i + 1] == '*')) {
            qsizetype end;
            if (data[i + 1] == '/') {
                end = data.indexOf('\n', i + 2);
                if (end < 0)
                    end = n;
            } else {
                const qsizetype close = data.indexOf("*/", i + 2);
                if (close < 0)
                    return invalidAt(data, i, Reason::openComment);
                end = close + 2;
            }
            document.m_comments.append({i, end});
            for (qsizetype k = i; k < end; ++k) {
                if (work[k] != '\r' && work[k] != '\n')
                    work[k] = ' ';
            }
            i = end;
            continue;
        }
        ++i;
    }
    if (inString)
        return invalidAt(data, stringStart, Reason::openString);

    // Trailing commas, outside strings (comments are blank by now). Only a comma that follows a
    // value and precedes a closing bracket is one: "{ ,}" and "[1,,]" stay what they are, no JSON.
    char previous = 0;
    i = begin;
    while (i < n) {
        const char c = work[i];
        if (c == '"') {
            const qsizetype after = skipString(work, i);
            if (after < 0)
                return invalidAt(data, i, Reason::openString);
            i = after;
            previous = '"';
            continue;
        }
        if (c == ',') {
            if (previous == 0 || previous == ',' || previous == '{' || previous == '[' || previous == ':')
                return invalidAt(data, i, Reason::strayComma);
            const qsizetype next = skipWhiteSpace(work, i + 1);
            if (next < n && (work[next] == ']' || work[next] == '}')) {
                work[i] = ' ';
                document.m_hasTrailingCommas = true;
            }
        }
        if (!isWhiteSpace(c) && work[i] != ' ')
            previous = c;
        ++i;
    }

    json::ParseOptions strict;
    strict.allowFragments = false;
    auto parsed = json::parse(work, strict);
    if (!parsed) {
        const json::ParseError& error = parsed.error();
        Reason reason = Reason::unexpected;
        if (error.message.contains(QLatin1String("deeper")))
            reason = Reason::tooDeep;
        else if (error.message.contains(QLatin1String("UTF"), Qt::CaseInsensitive))
            reason = Reason::badEncoding;
        else if (skipWhiteSpace(work, qsizetype(error.offset)) >= n)
            reason = Reason::endsEarly;
        return invalidAt(data, qsizetype(error.offset), reason);
    }
    if (!parsed->is_object())
        return invalidAt(data, skipWhiteSpace(work, 0), Reason::notObject);

    // Top-level members.
    qsizetype p = skipWhiteSpace(work, 0);
    if (p >= n || work[p] != '{')
        return invalidAt(data, p, Reason::notObject);
    document.m_openingBrace = p;
    ++p;
    for (;;) {
        p = skipWhiteSpace(work, p);
        if (p >= n)
            return invalidAt(data, p, Reason::endsEarly);
        if (work[p] == '}') {
            document.m_closingBrace = p;
            break;
        }
        if (work[p] != '"')
            return invalidAt(data, p, Reason::unexpected);
        const qsizetype nameStart = p;
        const qsizetype nameEnd = skipString(work, p);
        if (nameEnd < 0)
            return invalidAt(data, p, Reason::openString);
        auto name = json::parse(QByteArrayView(work).sliced(nameStart, nameEnd - nameStart));
        if (!name)
            return unexpected(AgentConfigurationError::parse(name.error()));
        if (!name->is_string())
            return invalidAt(data, p, Reason::unexpected);
        const QString key = toQString(name->get_string());
        if (document.m_values.contains(key))
            return invalidAt(data, nameStart, Reason::duplicateName, key);

        p = skipWhiteSpace(work, nameEnd);
        if (p >= n || work[p] != ':')
            return invalidAt(data, p, Reason::unexpected);
        p = skipWhiteSpace(work, p + 1);
        const qsizetype valueStart = p;
        int depth = 0;
        qsizetype q = p;
        while (q < n) {
            const char c = work[q];
            if (c == '"') {
                const qsizetype after = skipString(work, q);
                if (after < 0)
                    return invalidAt(data, q, Reason::openString);
                q = after;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++q;
        }
        qsizetype valueEnd = q;
        while (valueEnd > valueStart && isWhiteSpace(work[valueEnd - 1]))
            --valueEnd;
        document.m_values.insert(key, {valueStart, valueEnd});
        document.m_memberStarts.insert(key, nameStart);

        p = skipWhiteSpace(work, q);
        if (p < n && work[p] == ',') {
            ++p;
            continue;
        }
        document.m_closingBrace = p;
        break;
    }

    document.m_sanitized = work;
    return document;
}

bool JSONCDocument::inComment(qsizetype offset) const
{
    for (const Range& comment : m_comments) {
        if (offset >= comment.first && offset < comment.second)
            return true;
    }
    return false;
}

bool JSONCDocument::overlapsComment(const Range& range) const
{
    return std::any_of(m_comments.begin(), m_comments.end(), [&](const Range& c) { return overlaps(c, range); });
}

qsizetype JSONCDocument::lineEndingBefore(qsizetype offset) const
{
    const qsizetype length = m_lineEnding.size();
    return offset >= length && QByteArrayView(m_source).sliced(offset - length, length) == m_lineEnding ? length : 0;
}

qsizetype JSONCDocument::lineEndingAt(qsizetype offset) const
{
    const qsizetype length = m_lineEnding.size();
    return offset + length <= m_source.size() && QByteArrayView(m_source).sliced(offset, length) == m_lineEnding ? length
                                                                                                              : 0;
}

Expected<QByteArray, AgentConfigurationError> JSONCDocument::removingMember(const QString& name) const
{
    const Range value = m_values.value(name);
    const qsizetype start = m_memberStarts.value(name);
    const qsizetype end = value.second;
    if (overlapsComment({start, end}))
        return fail(Failure::unsupportedFormat);
    const qsizetype n = m_source.size();

    // The bytes before the member, white space only.
    qsizetype before = start - 1;
    while (before >= 0 && isWhiteSpace(m_source[before]))
        --before;
    // The bytes after it, white space only.
    const qsizetype after = skipWhiteSpace(m_source, end);

    QList<Replacement> replacements;
    if (before >= 0 && m_source[before] == ',' && !inComment(before)) {
        // A later member: it goes with the comma before it, which is where an added one is put.
        replacements.append({before, end, {}});
    } else if (m_values.size() == 1) {
        // The only member, with a trailing comma of its own, and one line break on either side
        // (what adding a member to an empty object puts there), or else its indentation.
        qsizetype last = end;
        if (after < n && m_source[after] == ',')
            last = after + 1;
        qsizetype first = start - lineEndingBefore(start);
        if (first == start) {
            while (first > 0 && (m_source[first - 1] == ' ' || m_source[first - 1] == '\t'))
                --first;
            if (lineEndingBefore(first) == 0)
                first = start;
        }
        replacements.append({first, last + lineEndingAt(last), {}});
    } else if (before == m_openingBrace && after < m_closingBrace && m_source[after] == ',') {
        // The first of several: up to the next member when only white space lies between.
        qsizetype next = skipWhiteSpace(m_source, after + 1);
        if (next < n && m_source[next] == '/')
            next = after + 1;
        replacements.append({start, next, {}});
    } else {
        // A comment lies next to the member: it stays, and so do the bytes around it; one of the
        // commas next to the member goes. A member on a line of its own goes with its line.
        qsizetype lineStart = start;
        while (lineStart > 0 && (m_source[lineStart - 1] == ' ' || m_source[lineStart - 1] == '\t'))
            --lineStart;
        qsizetype lineEnd = end;
        while (lineEnd < n && (m_source[lineEnd] == ' ' || m_source[lineEnd] == '\t'))
            ++lineEnd;
        if (lineEnd < m_closingBrace && m_source[lineEnd] == ',') {
            ++lineEnd;
            while (lineEnd < n && (m_source[lineEnd] == ' ' || m_source[lineEnd] == '\t'))
                ++lineEnd;
        }
        const qsizetype lineBreak = lineEndingAt(lineEnd);
        if (lineBreak > 0 && lineEndingBefore(lineStart) > 0) {
            replacements.append({lineStart, lineEnd + lineBreak, {}});
            if (m_source.sliced(end, lineEnd - end).contains(','))
                return applied(m_source, replacements);
        } else {
            replacements.append({start, end, {}});
        }
        qsizetype forward = end;
        while (forward < m_closingBrace && (isWhiteSpace(m_source[forward]) || inComment(forward)))
            ++forward;
        if (forward < m_closingBrace && m_source[forward] == ',') {
            replacements.append({forward, forward + 1, {}});
        } else {
            qsizetype backward = std::min(start, lineStart) - 1;
            while (backward >= 0 && (isWhiteSpace(m_source[backward]) || inComment(backward)))
                --backward;
            if (backward >= 0 && m_source[backward] == ',')
                replacements.append({backward, backward + 1, {}});
        }
    }
    return applied(m_source, replacements);
}

QByteArray JSONCDocument::addingMembers(const QList<QByteArray>& members) const
{
    QByteArray joined;
    for (qsizetype k = 0; k < members.size(); ++k) {
        if (k > 0)
            joined += ',' + m_lineEnding;
        joined += members[k];
    }
    qsizetype back = m_closingBrace - 1;
    while (back >= 0 && (isWhiteSpace(m_source[back]) || inComment(back)))
        --back;
    QByteArray result = m_source;
    if (back < 0 || back == m_openingBrace) {
        // An empty object: the members on lines of their own.
        result.insert(m_closingBrace, m_lineEnding + joined + m_lineEnding);
    } else if (m_source[back] == ',') {
        // Before the trailing comma, which then follows the last added member.
        result.insert(back, ',' + m_lineEnding + joined);
    } else {
        // Right after the last value, so that removing the member gives the same bytes back.
        result.insert(back + 1, ',' + m_lineEnding + joined);
    }
    return result;
}

Expected<QByteArray, AgentConfigurationError> JSONCDocument::replacingMembers(const boost::json::object& newObject,
                                                                              const QSet<QString>& names) const
{
    QStringList sortedNames(names.begin(), names.end());
    std::sort(sortedNames.begin(), sortedNames.end(), [](const QString& a, const QString& b) {
        return a.toUtf8() < b.toUtf8();
    });

    json::WriteOptions form;
    form.pretty = true;
    form.sortedKeys = true;

    // One change at a time, each on the document of the previous one, so that removals next to
    // each other never share or strand a comma.
    JSONCDocument current = *this;
    QList<QByteArray> newMembers;
    const auto advance = [&](const QByteArray& bytes) -> Expected<void, AgentConfigurationError> {
        auto next = JSONCDocument::parse(bytes);
        if (!next)
            return fail(Failure::unsupportedFormat);
        current = std::move(*next);
        return {};
    };

    for (const QString& name : sortedNames) {
        const std::string key = toStd(name);
        const auto found = newObject.find(key);
        const bool documentHas = current.m_values.contains(name);
        if (found != newObject.end()) {
            auto serialized = json::write(found->value(), form);
            if (!serialized)
                return unexpected(AgentConfigurationError::system(serialized.error()));
            QByteArray text = *serialized;
            if (m_lineEnding != "\n")
                text.replace('\n', m_lineEnding);
            if (!documentHas) {
                newMembers.append('"' + name.toUtf8() + "\": " + text);
                continue;
            }
            const Range range = current.m_values.value(name);
            auto old =
                json::parse(QByteArrayView(current.m_sanitized).sliced(range.first, range.second - range.first));
            if (!old)
                return unexpected(AgentConfigurationError::parse(old.error()));
            const boost::json::value& now = found->value();
            const bool bothObjects = old->is_object() && now.is_object();
            const bool bothScalars = (old->is_number() || old->is_bool()) && (now.is_number() || now.is_bool());
            if ((bothObjects || bothScalars) && jsonEqual(*old, now))
                continue;
            if (current.overlapsComment(range))
                return fail(Failure::unsupportedFormat);
            if (auto moved = advance(applied(current.m_source, {{range.first, range.second, text}})); !moved)
                return unexpected(moved.error());
        } else if (documentHas) {
            auto removed = current.removingMember(name);
            if (!removed)
                return unexpected(removed.error());
            if (auto moved = advance(*removed); !moved)
                return unexpected(moved.error());
        }
    }

    const QByteArray result = newMembers.isEmpty() ? current.m_source : current.addingMembers(newMembers);

    // However the splices went, the result must read as this document with exactly these members
    // changed: a splice that ended a line comment early or cut a block comment's end would make
    // the comment swallow members, or give some back, and is refused.
    json::ParseOptions strict;
    strict.allowFragments = false;
    const auto before = json::parse(m_sanitized, strict);
    const auto reread = JSONCDocument::parse(result);
    if (!before || !before->is_object() || !reread)
        return fail(Failure::unsupportedFormat);
    const auto after = json::parse(reread->m_sanitized, strict);
    boost::json::object expected = before->as_object();
    for (const QString& name : sortedNames) {
        const std::string key = toStd(name);
        if (const auto found = newObject.find(key); found != newObject.end())
            expected[key] = found->value();
        else
            expected.erase(key);
    }
    if (!after || !after->is_object() || !jsonEqual(boost::json::value(after->as_object()), boost::json::value(expected)))
        return fail(Failure::unsupportedFormat);
    return result;
}

} // namespace velmora
