#include "VelmoraRelay/model/velmora_task_reply_preview.h"

#include "VelmoraRelay/platform/checked_math.h"
#include "VelmoraRelay/platform/cmark_library.h"
#include "VelmoraRelay/platform/json_coding.h"
#include "VelmoraRelay/platform/json_direct_writer.h"
#include "VelmoraRelay/platform/redacted_string.h"
#include "VelmoraRelay/platform/text_cuts.h"

#include <QByteArray>
#include <QDebug>
#include <QHashFunctions>
#include <QRegularExpression>

#include <memory>
#include <ostream>

namespace velmora {

namespace {

bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// The lines of a text one at a time, split at every line terminator (LF, CR, CR LF, VT, FF, NEL,
// LINE SEPARATOR, PARAGRAPH SEPARATOR), without building a list: a long reply is only read up to
// its first displayable line.
class LineCursor {
public:
    explicit LineCursor(QStringView text) : m_text(text) { }

    std::optional<QStringView> next()
    {
        const qsizetype n = m_text.size();
        if (m_position >= n)
            return std::nullopt;
        const qsizetype start = m_position;
        qsizetype end = start;
        while (end < n && !isLineTerminator(m_text[end].unicode()))
            ++end;
        m_position = end;
        if (end < n)
            m_position += (m_text[end] == u'\r' && end + 1 < n && m_text[end + 1] == u'\n') ? 2 : 1;
        return m_text.sliced(start, end - start);
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

bool isSkippedLine(QStringView line)
{
    for (QStringView prefix : {QStringView(u"::"), QStringView(u"```"), QStringView(u"~~~"),
                               QStringView(u"<oai-mem-citation"), QStringView(u"<!--")}) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

QString withoutBlockMarker(const QString& line)
{
    // One compiled expression per thread: matching from several threads at once stays safe.
    thread_local const QRegularExpression marker(QStringLiteral(R"(^(?:#{1,6}\s+|>\s*|[-+*]\s+|\d+[.)]\s+))"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = marker.match(line);
    if (!match.hasMatch())
        return line;
    return line.mid(match.capturedEnd());
}

struct DocumentDeleter {
    void operator()(cmark_node* node) const { cmark().cmark_node_free(node); }
};
struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark().cmark_parser_free(parser); }
};
struct IteratorDeleter {
    void operator()(cmark_iter* iter) const { cmark().cmark_iter_free(iter); }
};
using Document = std::unique_ptr<cmark_node, DocumentDeleter>;

cmark_syntax_extension* strikethroughExtension()
{
    static cmark_syntax_extension* const extension = [] {
        const CmarkFunctions& markdown = cmark();
        markdown.cmark_gfm_core_extensions_ensure_registered();
        return markdown.cmark_find_syntax_extension("strikethrough");
    }();
    return extension;
}

// Parses one line as Markdown; null when the parser cannot run.
Document parseMarkdown(const QString& text)
{
    const CmarkFunctions& markdown = cmark();
    std::unique_ptr<cmark_parser, ParserDeleter> parser(markdown.cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser)
        return nullptr;
    if (cmark_syntax_extension* extension = strikethroughExtension())
        markdown.cmark_parser_attach_syntax_extension(parser.get(), extension);
    const QByteArray utf8 = text.toUtf8();
    markdown.cmark_parser_feed(parser.get(), utf8.constData(), std::size_t(utf8.size()));
    return Document(markdown.cmark_parser_finish(parser.get()));
}

// The line produced nothing but inline content: a document with one paragraph.
bool isSingleParagraph(cmark_node* document)
{
    const CmarkFunctions& markdown = cmark();
    cmark_node* first = markdown.cmark_node_first_child(document);
    return first && !markdown.cmark_node_next(first) && markdown.cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH;
}

// The plain characters of a document: the text of every text, code and HTML node. Emphasis,
// links, images (their description) and strikethrough contribute only their contents.
std::optional<QString> plainText(cmark_node* document)
{
    const CmarkFunctions& markdown = cmark();
    std::unique_ptr<cmark_iter, IteratorDeleter> iter(markdown.cmark_iter_new(document));
    if (!iter)
        return std::nullopt;
    QByteArray out;
    for (cmark_event_type event = markdown.cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = markdown.cmark_iter_next(iter.get())) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = markdown.cmark_iter_get_node(iter.get());
        switch (markdown.cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
            if (const char* literal = markdown.cmark_node_get_literal(node))
                out.append(literal);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out.append('\n');
            break;
        default:
            break;
        }
    }
    return QString::fromUtf8(out);
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
           || (u >= 0x7B && u <= 0x7E);
}

// The line with its first block-starting character escaped, so that the Markdown parser reads it
// as paragraph text; nothing when the line does not start with such a character.
std::optional<QString> escapingBlockStart(const QString& line)
{
    if (line.isEmpty())
        return std::nullopt;
    if (isAsciiPunctuation(line.front()))
        return QStringLiteral("\\") + line;
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
        ++digits;
    if (digits > 0 && digits < line.size() && (line[digits] == u'.' || line[digits] == u')'))
        return line.left(digits) + QStringLiteral("\\") + line.mid(digits);
    return std::nullopt;
}

// Renders one line as inline-only Markdown and returns its plain characters; nothing when the
// parser cannot run. Block syntax that a Markdown parser would see at the start of the line (a
// second heading or quote mark, a thematic break, a fence, an HTML block, a link definition) is
// kept as text by escaping its first character.
std::optional<QString> renderInline(const QString& line)
{
    Document document = parseMarkdown(line);
    if (!document)
        return std::nullopt;
    if (!isSingleParagraph(document.get())) {
        if (const auto escaped = escapingBlockStart(line)) {
            if (Document again = parseMarkdown(*escaped); again && isSingleParagraph(again.get()))
                return plainText(again.get());
        }
    }
    return plainText(document.get());
}

} // namespace

const QString& localReplyPreviewsUserInfoKey()
{
    static const QString key = QStringLiteral("velmoraLocalReplyPreviews");
    return key;
}

bool localReplyPreviewsEnabled(const json::CodingUserInfo& userInfo)
{
    return userInfo.flag(localReplyPreviewsUserInfoKey());
}

std::optional<QString> replyPreviewLine(QStringView reply)
{
    LineCursor lines(reply);
    while (const auto rawLine = lines.next()) {
        const QString line = rawLine->trimmed().toString();
        if (line.isEmpty() || isSkippedLine(line))
            continue;
        const QString unmarked = withoutBlockMarker(line);
        const QString rendered = renderInline(unmarked).value_or(unmarked).trimmed();
        if (rendered.isEmpty())
            continue;
        QString cut = truncateToUtf8Bytes(rendered, VelmoraTaskReplyPreview::maxTextUtf8Bytes);
        if (cut.isEmpty())
            return std::nullopt;
        return cut;
    }
    return std::nullopt;
}

std::optional<VelmoraTaskReplyPreview> VelmoraTaskReplyPreview::make(QStringView reply,
                                                                     std::int64_t completedAtEpochSeconds)
{
    const auto expires = checkedAdd(completedAtEpochSeconds, lifetimeSeconds);
    if (!expires || *expires <= 0)
        return std::nullopt;
    auto line = replyPreviewLine(reply);
    if (!line)
        return std::nullopt;
    return VelmoraTaskReplyPreview{std::move(*line), *expires, completedAtEpochSeconds};
}

VelmoraTaskReplyPreview VelmoraTaskReplyPreview::fromJson(const json::Decoder& decoder)
{
    const json::KeyedDecoder object = decoder.object();
    const QString storedText = object.required<QString>("text");
    const auto expires = object.required<std::int64_t>("expiresAtEpochSeconds");
    const auto completed = object.valueOr<std::int64_t>("completedAtEpochSeconds", 0);
    auto line = replyPreviewLine(storedText);
    if (!line || expires <= 0)
        object.failCorrupted("text", QStringLiteral("Invalid local reply preview"));
    return VelmoraTaskReplyPreview{std::move(*line), expires, completed};
}

bool VelmoraTaskReplyPreview::readsBackUnchanged() const
{
    return expiresAtEpochSeconds > 0 && replyPreviewLine(text) == text;
}

template <class Encoder>
void VelmoraTaskReplyPreview::encodeMembers(Encoder& e) const
{
    e.put("text", text)
        .put("expiresAtEpochSeconds", expiresAtEpochSeconds)
        .put("completedAtEpochSeconds", completedAtEpochSeconds);
}

boost::json::value VelmoraTaskReplyPreview::toJson(const json::CodingUserInfo& userInfo) const
{
    json::ObjectEncoder encoder(userInfo);
    encodeMembers(encoder);
    return encoder.take();
}

void VelmoraTaskReplyPreview::writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const
{
    json::writeDirectObject(writer, userInfo, [this](json::DirectObjectEncoder& encoder) { encodeMembers(encoder); });
}

QString VelmoraTaskReplyPreview::description() { return redactedDescription(u"LocalReplyPreview"); }

size_t qHash(const VelmoraTaskReplyPreview& preview, size_t seed) noexcept
{
    return qHashMulti(seed, preview.text, preview.expiresAtEpochSeconds, preview.completedAtEpochSeconds);
}

QDebug operator<<(QDebug debug, const VelmoraTaskReplyPreview&)
{
    return detail::writeRedacted(debug, u"LocalReplyPreview");
}

std::ostream& operator<<(std::ostream& stream, const VelmoraTaskReplyPreview&)
{
    return detail::writeRedacted(stream, u"LocalReplyPreview");
}

} // namespace velmora
