#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <iosfwd>
#include <optional>

class QDebug;

namespace boost::json {
class value;
}

namespace velmora::json {
class Decoder;
class CodingUserInfo;
class DirectWriter;
} // namespace velmora::json

namespace velmora {

// The coding user-info key that lets a task's coding carry its reply preview. Only coders whose
// user info maps it to the Boolean true write or read previews (the desktop widget store does);
// everything published leaves it out, so previews stay on this computer.
const QString& localReplyPreviewsUserInfoKey(); // "velmoraLocalReplyPreviews"
bool localReplyPreviewsEnabled(const json::CodingUserInfo& userInfo);

// The first displayable line of an agent's reply (Markdown) as plain text of at most 320 UTF-8
// bytes, cut between characters; nothing when the reply has no such line. Blank lines, directive
// lines ("::"), code fences, citation tags and HTML comments are skipped; one leading heading,
// quote, bullet or list-number marker is removed and inline Markdown is reduced to its text.
std::optional<QString> replyPreviewLine(QStringView reply);

// The short, private preview of an agent's latest reply shown with a task. Its debug and stream
// forms never show the text.
struct VelmoraTaskReplyPreview {
    // The extracted reply line.
    QString text;
    // The preview is not shown from this time on; positive.
    std::int64_t expiresAtEpochSeconds = 0;
    // When the previewed reply completed; 0 when it belongs to no completion.
    std::int64_t completedAtEpochSeconds = 0;

    static constexpr qsizetype maxTextUtf8Bytes = 320;
    // How long a preview is shown after its reply completed: 30 days.
    static constexpr std::int64_t lifetimeSeconds = 2'592'000;

    // Same as replyPreviewLine().
    static std::optional<QString> previewLine(QStringView reply) { return replyPreviewLine(reply); }

    // A preview of the reply completed at the given time, expiring `lifetimeSeconds` later; nothing
    // when the reply has no preview line or the expiry would not be a positive time.
    static std::optional<VelmoraTaskReplyPreview> make(QStringView reply, std::int64_t completedAtEpochSeconds);

    // {"text", "expiresAtEpochSeconds", "completedAtEpochSeconds"}. Reading passes the stored text
    // through the line extraction again and fails with "Invalid local reply preview" (at "text")
    // when nothing is left or the expiry is not positive; a missing completion time reads as 0.
    static VelmoraTaskReplyPreview fromJson(const json::Decoder& decoder);
    // Whether reading this preview's JSON gives this same preview back: the text is its own
    // preview line and the expiry is positive. Writers leave out a preview for which it is false.
    bool readsBackUnchanged() const;
    boost::json::value toJson(const json::CodingUserInfo& userInfo) const;
    // The same value written straight to bytes (json_direct_writer.h).
    void writeJson(json::DirectWriter& writer, const json::CodingUserInfo& userInfo) const;
    // The members both write, once (an ObjectEncoder or a DirectObjectEncoder).
    template <class Encoder>
    void encodeMembers(Encoder& encoder) const;

    // "LocalReplyPreview(<redacted>)".
    static QString description();

    friend bool operator==(const VelmoraTaskReplyPreview&, const VelmoraTaskReplyPreview&) = default;
};

// Feeds text, expiry and completion time, in that order.
size_t qHash(const VelmoraTaskReplyPreview& preview, size_t seed = 0) noexcept;

// Both print "LocalReplyPreview(<redacted>)".
QDebug operator<<(QDebug debug, const VelmoraTaskReplyPreview& preview);
std::ostream& operator<<(std::ostream& stream, const VelmoraTaskReplyPreview& preview);

} // namespace velmora
