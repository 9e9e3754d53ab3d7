/*
 * Holds one enumeration stored by its raw value against a list of expected rows. Each row is
 * followed from the case to its raw value, title, hash and JSON form and back again, and unknown
 * texts must be refused.
 */
#pragma once

#include "VelmoraRelay/platform/json_coding.h"
#include "model/english_language_scope.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace velmora::test_support {

// Checks order, raw values, English titles, parsing and the JSON form of one enumeration stored by
// its raw value.
template <class E>
void checkRawValueEnumeration(const QList<E>& allCases, std::optional<E> (*parse)(QStringView), QString (*title)(E),
                              const QList<std::pair<const char*, const char*>>& rows)
{
    const EnglishLanguageScope english;
    // Stops only this function, not the test that calls it.
    ASSERT_EQ(allCases.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& [raw, englishTitle] = rows[i];
        SCOPED_TRACE(raw);
        const E e = allCases[i];
        EXPECT_EQ(rawValue(e), QLatin1String(raw));
        EXPECT_EQ(parse(QString::fromLatin1(raw)), e);
        // Parsing respects case, so each raw value passed in needs at least one lowercase letter.
        EXPECT_FALSE(parse(QString::fromLatin1(raw).toUpper()).has_value());
        EXPECT_EQ(title(e), QLatin1String(englishTitle));
        EXPECT_EQ(qHash(e, 2), qHash(QLatin1String(raw).toString(), 2));
        EXPECT_EQ(json::encodeJson(e).value(), QByteArray("\"") + raw + "\"");
        EXPECT_EQ(json::decodeJson<E>(QByteArray("\"") + raw + "\"").value(), e);
    }
    EXPECT_FALSE(parse(u"").has_value());
    // Must not be a raw value of any enumeration checked here.
    const auto bad = json::decodeJson<E>("\"sparkles\"");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), json::DecodingError::Kind::dataCorrupted);
}

} // namespace velmora::test_support
