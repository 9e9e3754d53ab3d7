// The worktree identifier of 1,000 worktree folder paths (keyed HMAC-SHA256 as 64 hexadecimal
// digits), against the floor of hashing the same paths' bytes once with SHA-256 from a context
// on the stack and writing the digest as hexadecimal text.
#include "VelmoraRelay/worktrees/git_tidewarden_probe.h"

#include <benchmark/benchmark.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace velmora::bench {
namespace worktree_identifier_benchmark {

constexpr int kPaths = 1000;

const QList<QString>& paths()
{
    static const QList<QString> list = [] {
        QList<QString> out;
        for (int i = 0; i < kPaths; ++i)
            out << QStringLiteral("/home/dev/projects/relay-%1/worktrees/feature-%2").arg(i % 37).arg(i);
        return out;
    }();
    return list;
}

void BM_WorktreeIdentifier(benchmark::State& state)
{
    const QByteArray key(GitTidewardenProbe::identifierKeyBytes, '\x5a');
    for (auto _ : state) {
        for (const QString& path : paths()) {
            QString id = GitTidewardenProbe::identifier(path, key);
            benchmark::DoNotOptimize(id);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
// The floor: one SHA-256 of each path's UTF-8 bytes, as hexadecimal text.
void BM_WorktreeIdentifierFloor(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& path : paths()) {
            const QByteArray bytes = path.toUtf8();
            unsigned char digest[SHA256_DIGEST_LENGTH];
            SHA256_CTX context;
            SHA256_Init(&context);
            SHA256_Update(&context, bytes.constData(), std::size_t(bytes.size()));
            SHA256_Final(digest, &context);
            QString hex = QString::fromLatin1(
                QByteArray::fromRawData(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex());
            benchmark::DoNotOptimize(hex);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

BENCHMARK(BM_WorktreeIdentifier)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorktreeIdentifierFloor)->Unit(benchmark::kMicrosecond);

} // namespace worktree_identifier_benchmark
} // namespace velmora::bench
