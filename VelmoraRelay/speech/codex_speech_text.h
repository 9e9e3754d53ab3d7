#pragma once

// Turning an agent's Markdown-like reply into plain running text for a synthetic voice, and
// building the spoken-response document of a thread's final reply. Code is never read out: a
// code block becomes one pointer sentence, or a short description and the pointer sentence.

#include "VelmoraRelay/speech/codex_speech_models.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora {

struct CodexFinalResponse;

namespace speech_text {

inline constexpr qsizetype kSpeechTextBytes = 49'152;
inline constexpr qsizetype kTitleBytes = 512;

// An opening code fence.
struct CodeFence {
    QChar marker;
    qsizetype length = 0;
    QString language;
    bool operator==(const CodeFence&) const = default;
};

// The fence a line opens (leading spaces and tabs already removed), or none.
std::optional<CodeFence> codeFence(QStringView line);
// The first stage of preparation: code blocks replaced line by line.
QString replacingCodeBlocks(QStringView text, bool describeCode);
// The reply as speech text (possibly empty), at most kSpeechTextBytes UTF-8 bytes.
QString prepareSpeechText(QStringView text, bool describeCode);
// The longest prefix of whole characters within the byte budget.
QString truncated(QStringView text, qsizetype maxUTF8Bytes);

} // namespace speech_text

// The document of a thread's final reply; none without a reply or when either prepared text is
// empty.
std::optional<CodexSpeechDocument> makeSpeechDocument(const QString& threadID, const QString& title,
                                                      const std::optional<CodexFinalResponse>& response);

} // namespace velmora
