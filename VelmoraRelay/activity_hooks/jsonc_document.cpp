#include "VelmoraRelay/activity_hooks/jsonc_document.h"

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace velmora {

namespace {

using namespace agent_activity_configuration_detail;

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

} // namespace

Expected<JSONCDocument, AgentConfigurationError> JSONCDocument::parse(const QByteArray& data)
{
    JSONCDocument document;
    document.m_source = data;
    QByteArray work = data;
    const qsizetype n = data.size();
    const auto invalid = [] { return fail(Failure::invalid); };

    if (n > 0) {
        // Comments, outside strings.
        bool inString = false;
        qsizetype i = 0;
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
                    return invalid();
                inString = true;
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
                        return invalid();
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
            return invalid();

        // Trailing commas, outside strings (comments are blank by now).
        i = 0;
        while (i < n) {
            const char c = work[i];
            if (c == '"') {
                const qsizetype after = skipString(work, i);
                if (after < 0)
                    return invalid();
                i = after;
                continue;
            }
            if (c == ',') {
                const qsizetype next = skipWhiteSpace(work, i + 1);
                if (next < n && (work[next] == ']' || work[next] == '}'))
                    work[i] = ' ';
            }
            ++i;
        }
    }

    json::ParseOptions strict;
    strict.allowFragments = false;
    auto parsed = json::parse(work, strict);
    if (!parsed || !parsed->is_object())
        return invalid();

    // Top-level members.
    qsizetype p = skipWhiteSpace(work, 0);
    if (p >= n || work[p] != '{')
        return invalid();
    ++p;
    for (;;) {
        p = skipWhiteSpace(work, p);
        if (p >= n)
            return invalid();
        if (work[p] == '}') {
            document.m_closingBrace = p;
            break;
        }
        if (work[p] != '"')
            return invalid();
        const qsizetype nameStart = p;
        const qsizetype nameEnd = skipString(work, p);
        if (nameEnd < 0)
            return invalid();
        auto name = json::parse(QByteArrayView(work).sliced(nameStart, nameEnd - nameStart));
        if (!name)
            return unexpected(AgentConfigurationError::parse(name.error()));
        if (!name->is_string())
            return invalid();
        const QString key = toQString(name->get_string());
        if (document.m_values.contains(key))
            return invalid();

        p = skipWhiteSpace(work, nameEnd);
        if (p >= n || work[p] != ':')
            return invalid();
        p = skipWhiteSpace(work, p + 1);
        const qsizetype valueStart = p;
        int depth = 0;
        qsizetype q = p;
        while (q < n) {
            const char c = work[q];
            if (c == '"') {
                const qsizetype after = skipString(work, q);
                if (after < 0)
                    return invalid();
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

Expected<QByteArray, AgentConfigurationError> JSONCDocument::replacingMembers(const boost::json::object& newObject,
                                                                              const QSet<QString>& names) const
{
    QStringList sortedNames(names.begin(), names.end());
    std::sort(sortedNames.begin(), sortedNames.end(), [](const QString& a, const QString& b) {
        return a.toUtf8() < b.toUtf8();
    });

    QList<Replacement> replacements;
    QList<QByteArray> newMembers;
    QSet<qsizetype> deletedCommas;
    // Bytes that disappear with removed members, so that the separator of added members is chosen
    // from what remains.
    QList<Range> removed;

    json::WriteOptions form;
    form.pretty = true;
    form.sortedKeys = true;

    const auto overlapsComment = [&](const Range& range) {
        return std::any_of(m_comments.begin(), m_comments.end(), [&](const Range& c) { return overlaps(c, range); });
    };

    for (const QString& name : sortedNames) {
        const std::string key = toStd(name);
        const auto found = newObject.find(key);
        const bool documentHas = m_values.contains(name);
        if (found != newObject.end()) {
            auto serialized = json::write(found->value(), form);
            if (!serialized)
                return unexpected(AgentConfigurationError::system(serialized.error()));
            if (documentHas) {
                const Range range = m_values.value(name);
                auto old = json::parse(QByteArrayView(m_sanitized).sliced(range.first, range.second - range.first));
                if (!old)
                    return unexpected(AgentConfigurationError::parse(old.error()));
                const boost::json::value& now = found->value();
                const bool bothObjects = old->is_object() && now.is_object();
                const bool bothScalars = (old->is_number() || old->is_bool()) && (now.is_number() || now.is_bool());
                if ((bothObjects || bothScalars) && jsonEqual(*old, now))
                    continue;
                if (overlapsComment(range))
                    return fail(Failure::unsupportedFormat);
                replacements.append({range.first, range.second, *serialized});
            } else {
                newMembers.append('"' + name.toUtf8() + "\": " + *serialized);
            }
        } else if (documentHas) {
            const Range value = m_values.value(name);
            const Range member{m_memberStarts.value(name), value.second};
            if (overlapsComment(member))
                return fail(Failure::unsupportedFormat);
            replacements.append({member.first, member.second, {}});
            removed.append(member);

            qsizetype forward = value.second;
            while (forward < m_closingBrace && (isWhiteSpace(m_source[forward]) || inComment(forward)))
                ++forward;
            if (forward < m_closingBrace && m_source[forward] == ',') {
                deletedCommas.insert(forward);
            } else {
                qsizetype backward = member.first - 1;
                while (backward >= 0 && (isWhiteSpace(m_source[backward]) || inComment(backward)))
                    --backward;
                if (backward >= 0 && m_source[backward] == ',')
                    deletedCommas.insert(backward);
            }
        }
    }

    for (qsizetype comma : deletedCommas) {
        replacements.append({comma, comma + 1, {}});
        removed.append({comma, comma + 1});
    }

    if (!newMembers.isEmpty()) {
        const auto isRemoved = [&](qsizetype offset) {
            return std::any_of(removed.begin(), removed.end(),
                               [&](const Range& r) { return offset >= r.first && offset < r.second; });
        };
        qsizetype back = m_closingBrace - 1;
        while (back >= 0 && (isWhiteSpace(m_source[back]) || inComment(back) || isRemoved(back)))
            --back;
        // A comma is needed unless nothing but the opening brace precedes, or a comma already does.
        const bool needsComma = back >= 0 && m_source[back] != ',' && m_source[back] != '{';
        QByteArray insertion = needsComma ? QByteArray(",") : QByteArray();
        insertion += '\n';
        for (qsizetype k = 0; k < newMembers.size(); ++k) {
            if (k > 0)
                insertion += ",\n";
            insertion += newMembers[k];
        }
        insertion += '\n';
        replacements.append({m_closingBrace, m_closingBrace, insertion});
    }

    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.start > b.start; });
    QByteArray result = m_source;
    for (const Replacement& r : replacements)
        result.replace(r.start, r.end - r.start, r.bytes);
    return result;
}

} // namespace velmora
