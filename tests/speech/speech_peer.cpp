/*
 * Runs the spoken-response peer as a Python child process and does the matching AES-GCM and X25519
 * work with OpenSSL for the tests. A request is written as JSON to the child's standard input, its
 * output is collected until it closes, and the result is parsed into one object. Failures to run
 * or to answer with a JSON object are recorded as test failures, while a refusal by the peer comes
 * back as an ordinary answer. openCombined and x25519 report failure as an empty optional, so a
 * caller must test the result before using it.
 */
#include "speech_peer.h"

#include "VelmoraRelay/platform/child_process.h"
#include "VelmoraRelay/platform/crypto.h"
#include "VelmoraRelay/relay/codex_speech_records.h"
#include "VelmoraRelay/platform/json.h"

#include "support/test_paths.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace velmora::speech_test {

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

QString peerScript() { return test::sourceDirectory() + QStringLiteral("/tests/speech/speech_peer.py"); }

// Runs the interpreter with the request on standard input; everything it wrote.
std::optional<QByteArray> runPython(const QStringList& arguments, const QByteArray& input)
{
    ChildProcess::Options options;
    options.executable = kPython;
    // Isolated: Debian's packages only, never a user's site folder.
    options.arguments = QStringList{QStringLiteral("-I")} + arguments;
    // Error output goes in with the rest, so a warning from a run that succeeds reaches runPeer,
    // where it spoils the parse and appears in the failure message.
    options.errorOutput = ChildProcess::ErrorOutput::merged;
    options.pipeInput = true;
    auto child = ChildProcess::spawn(options);
    if (!child)
        return std::nullopt;
    if (!(*child)->writeInput(input))
        return std::nullopt;
    (*child)->closeInput();
    QByteArray output;
    for (;;) {
        pollfd fd{(*child)->outputFd(), POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t n = ::read((*child)->outputFd(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, n);
            continue;
        }
        // A read that found nothing yet or was interrupted is tried again. Zero means end of
        // output, and other errors end the loop too, leaving the exit status to decide.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        break;
    }
    (*child)->waitForExit(std::chrono::milliseconds(-1));
    if ((*child)->exitStatus() != 0)
        return std::nullopt;
    return output;
}

} // namespace

bool peerAvailable()
{
    if (!QFileInfo::exists(kPython))
        return false;
    // Importing the module tests that the package loads, not merely that a file exists. No output
    // is expected: an empty byte array still counts as a value and means exit status 0.
    const auto out = runPython({QStringLiteral("-c"), QStringLiteral("import cryptography.hazmat.primitives.ciphers.aead")}, {});
    return out.has_value();
}

boost::json::object runPeer(const boost::json::object& request)
{
    const auto out = runPython({peerScript()}, *json::write(request));
    if (!out) {
        // ADD_FAILURE marks the test as failed but lets it go on, so the caller gets an empty
        // object.
        ADD_FAILURE() << "the speech peer did not run";
        return {};
    }
    auto parsed = json::parse(*out);
    if (!parsed || !parsed->is_object()) {
        ADD_FAILURE() << "the speech peer answered " << out->toStdString();
        return {};
    }
    return parsed->as_object();
}

std::optional<QByteArray> openCombined(const QByteArray& key, const QByteArray& box, const QByteArray& aad)
{
    // 28 is the 12-byte nonce plus the 16-byte tag, the size of a box around an empty text. A
    // 60-byte box gives 32 bytes of plaintext.
    if (key.size() != 32 || box.size() < 28)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* bytes = reinterpret_cast<const unsigned char*>(box.constData());
    int length = 0;
    QByteArray plain(box.size() - 28, Qt::Uninitialized);
    // The order matters to OpenSSL: cipher first, then the nonce length, then key and nonce, and
    // the associated data (with a null output buffer) before the ciphertext.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), bytes) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                             int(aad.size())) != 1)
        return std::nullopt;
    if (!plain.isEmpty()
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, bytes + 12,
                             int(plain.size())) != 1)
        return std::nullopt;
    QByteArray tag = box.right(16);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1)
        return std::nullopt;
    unsigned char end[16];
    // Only this call compares the tag. The bytes in plain are unverified until it succeeds, so
    // they are returned after it and not before; GCM writes nothing to end.
    if (EVP_DecryptFinal_ex(ctx.get(), end, &length) != 1)
        return std::nullopt;
    return plain;
}

std::optional<QByteArray> x25519(const QByteArray& privateKey, const QByteArray& publicKey)
{
    using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    const PKey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(privateKey.constData()),
                                                std::size_t(privateKey.size())),
                   &EVP_PKEY_free);
    const PKey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                std::size_t(publicKey.size())),
                    &EVP_PKEY_free);
    if (!own || !peer)
        return std::nullopt;
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(own.get(), nullptr),
                                                                          &EVP_PKEY_CTX_free);
    QByteArray secret(32, Qt::Uninitialized);
    std::size_t length = 32;
    if (EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1
        || EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1)
        return std::nullopt;
    return secret;
}

CodexSpeechRecipient makeRecipient(const QString& deviceID, QByteArray* privateKey)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"), &EVP_PKEY_free);
    QByteArray publicBytes(32, Qt::Uninitialized);
    QByteArray privateBytes(32, Qt::Uninitialized);
    std::size_t length = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicBytes.data()), &length);
    // The previous call wrote to length, so it is set back to the buffer size.
    length = 32;
    EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateBytes.data()), &length);
    if (privateKey)
        *privateKey = privateBytes;
    // The key id is the hash of the raw public key, as the wrapping requires.
    return {deviceID, sha256Hex(publicBytes), QString::fromLatin1(base64Encode(publicBytes))};
}

QString text(const boost::json::value& value)
{
    // A value that is not a string gives a null QString instead of throwing.
    return value.is_string() ? QString::fromUtf8(value.as_string().data(), qsizetype(value.as_string().size())) : QString();
}

} // namespace velmora::speech_test
