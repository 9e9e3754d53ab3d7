#pragma once

// Cutting speech text into utterances of at most a number of characters (grapheme clusters),
// along paragraph and sentence lines where it can.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velmora {

struct CodexSpeechChunk {
    enum class Boundary { sentence, paragraph, end };
    QString text;
    Boundary boundary = Boundary::end;
    bool operator==(const CodexSpeechChunk&) const = default;

    // The chunks in reading order; none for a text without visible content. `maxCharacters` >= 1.
    static QList<CodexSpeechChunk> chunks(QStringView text, qsizetype maxCharacters);
    // One sentence as pieces of at most the limit.
    static QStringList pieces(QStringView sentence, qsizetype maxCharacters);
};

} // namespace velmora
