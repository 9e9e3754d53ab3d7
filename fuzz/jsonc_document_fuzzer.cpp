// Feeds arbitrary bytes to the JSON-with-comments editor and checks what the installers rely on:
// no crash or undefined behaviour; an accepted document has a sanitized text a strict reader takes;
// every edit it produces is again a document of its kind holding exactly the intended members; and
// adding a member and removing it again gives the very bytes back.

#include "VelmoraRelay/activity_hooks/agent_activity_configuration.h"
#include "VelmoraRelay/activity_hooks/agent_activity_configuration_support.h"
#include "VelmoraRelay/activity_hooks/jsonc_document.h"
#include "VelmoraRelay/platform/json.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using velmora::JSONCDocument;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

std::optional<boost::json::object> rootOf(const JSONCDocument& document)
{
    velmora::json::ParseOptions strict;
    strict.allowFragments = false;
    auto parsed = velmora::json::parse(document.sanitized(), strict);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed->as_object();
}

// An edit either fails or gives a document whose members are the expected ones.
void checkEdit(const JSONCDocument& document, const boost::json::object& now, const QSet<QString>& names,
               const boost::json::object& expected)
{
    auto edited = document.replacingMembers(now, names);
    if (!edited)
        return;
    auto reread = JSONCDocument::parse(*edited);
    if (!reread)
        fail("an edit is no JSON with comments");
    auto root = rootOf(*reread);
    if (!root)
        fail("an edit's sanitized text is not a strict JSON object");
    if (*root != expected)
        fail("an edit does not hold the intended members");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto document = JSONCDocument::parse(bytes);
    if (!document) {
        if (document.error().message.isEmpty())
            fail("a refusal without a message");
        return 0;
    }
    if (document->sanitized().size() != bytes.size())
        fail("sanitized text of another length");
    if (document->closingBrace() < 0 || document->closingBrace() >= bytes.size() || bytes[document->closingBrace()] != '}')
        fail("closing brace not at a closing brace");
    for (auto range = document->values().cbegin(); range != document->values().cend(); ++range) {
        if (range->first < 0 || range->second > bytes.size() || range->first > range->second)
            fail("value range outside the text");
    }
    const std::optional<boost::json::object> root = rootOf(*document);
    if (!root)
        fail("accepted text whose sanitized form a strict reader refuses");

    const QString hooks = QStringLiteral("hooks");
    const boost::json::value ours = boost::json::object{{"Stop", boost::json::array{boost::json::object{{"command", "x"}}}}};

    // Add or replace "hooks".
    boost::json::object withHooks = *root;
    withHooks["hooks"] = ours;
    checkEdit(*document, withHooks, {hooks}, withHooks);

    // Remove every member, and each member alone.
    // Names as written: QString::fromUtf8 would drop a U+FEFF at the start of one.
    using velmora::agent_activity_configuration_detail::toQString;
    QSet<QString> all;
    for (const auto& member : *root)
        all.insert(toQString(member.key()));
    checkEdit(*document, boost::json::object(), all, boost::json::object());
    for (const auto& member : *root) {
        boost::json::object without = *root;
        without.erase(member.key());
        checkEdit(*document, without, {toQString(member.key())}, without);
    }

    // Adding a member and removing it again gives the same bytes.
    if (!root->contains("hooks")) {
        auto added = document->replacingMembers(withHooks, {hooks});
        if (added) {
            auto again = JSONCDocument::parse(*added);
            if (!again)
                fail("an added member is no JSON with comments");
            auto removed = again->replacingMembers(*root, {hooks});
            if (!removed || *removed != bytes)
                fail("adding and removing a member changes the bytes");
        }
    }
    return 0;
}
