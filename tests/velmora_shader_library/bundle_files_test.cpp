/*
 * Checks how bundle resources are named, resolved and read from disk, using real files, links and
 * a fifo in a temporary tree. plain_relative_segments and path_within are tested as plain string
 * functions; BundleDirectory reads single resources under a given limit, and read_bundle_directory
 * loads the manifest followed by the files it names. The fixture class gives each test its own
 * tree, with a sibling "bundle2" whose name begins like the bundle's.
 */
#include "velmora_shader_library/library_renderer/bundle_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>

using namespace library_renderer;
namespace fs = std::filesystem;

namespace {

class BundleFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random suffix keeps test runs that share the temp directory apart.
        base_ = fs::temp_directory_path() / ("velmora-bundle-" + std::to_string(random()));
        fs::create_directories(base_ / "bundle");
        fs::create_directories(base_ / "bundle2");
        bundle_ = (base_ / "bundle").string();
    }
    // remove_all deletes symbolic links without following them, so the links pointing out of the
    // bundle do no harm here.
    void TearDown() override { fs::remove_all(base_); }

    static void write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the next line reads it. An existing file is truncated, which lets tests
        // rewrite the manifest.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A sparse file of `size` bytes.
    static void write_sized(const fs::path& path, std::uintmax_t size)
    {
        // resize_file needs an existing file. Emptying it first also drops old content, so the
        // result reads as zeros throughout.
        write(path, "");
        fs::resize_file(path, size);
    }

    // `pass_files` is pasted raw into the passes array, so several passes are joined by the caller
    // with commas.
    std::string manifest(const std::string& uniform_file, const std::string& pass_files) const
    {
        return R"({"artifactVersion":1,"uniform":{"file":")" + uniform_file +
               R"(","group":0,"binding":0,"byteLength":16,"layout":{"type":"struct","offset":0,"size":16}},"passes":[)" +
               pass_files + R"(],"flipY":false,"finalColorEncoding":"sRGB OETF already applied in WGSL"})";
    }
    static std::string pass(const std::string& file)
    {
        return R"({"file":")" + file + R"(","target":"final","format":"rgba8unorm","entry":"main","reads":[],"bindings":[]})";
    }

    fs::path base_;
    std::string bundle_;
};

}  // namespace

TEST(BundleNamesTest, OnlyPlainRelativeNamesAreAccepted)
{
    struct Row {
        const char* name;
        std::optional<std::vector<std::string>> segments;
    };
    using S = std::vector<std::string>;
    // A "." segment or a doubled slash is dropped inside a name, but a leading "." is refused.
    // ".." is refused anywhere, even where "a/../b" would stay inside. The test is on whole
    // segments, so "..a" and "b.." are ordinary names.
    const Row rows[] = {
        {"pass-0.wgsl", S{"pass-0.wgsl"}},
        {"a//b", S{"a", "b"}},
        {"a/./b", S{"a", "b"}},
        {"a/b/", S{"a", "b"}},
        {"", std::nullopt},
        {".", std::nullopt},
        {"./a", std::nullopt},
        {"/a", std::nullopt},
        {"../x", std::nullopt},
        {"a/../b", std::nullopt},
        {"a/..", std::nullopt},
        {"..a/b..", S{"..a", "b.."}},
    };
    for (const Row& row : rows) EXPECT_EQ(plain_relative_segments(row.name), row.segments) << row.name;
}

TEST(BundleNamesTest, ContainmentComparesWholeSegments)
{
    EXPECT_TRUE(path_within("/b/bundle", "/b/bundle/x"));
    EXPECT_TRUE(path_within("/b/bundle", "/b/bundle"));
    EXPECT_TRUE(path_within("/", "/etc/passwd"));
    // "/b/bundle2/x" begins with the text "/b/bundle", so a bare string prefix test would wrongly
    // accept it.
    EXPECT_FALSE(path_within("/b/bundle", "/b/bundle2/x"));
    EXPECT_FALSE(path_within("/b/bundle", "/b/bundl"));
    EXPECT_FALSE(path_within("/b/bundle", "/b"));
}

TEST_F(BundleFilesTest, ResourcesOutsideTheBundleOrNotRegularAreRefused)
{
    write(base_ / "bundle" / "inside.bin", "in");
    write(base_ / "bundle" / "sub" / "deep.bin", "deep");
    write(base_ / "bundle2" / "x", "sibling");
    write(base_ / "secret", "outside");
    fs::create_symlink(base_ / "secret", base_ / "bundle" / "to-outside");
    fs::create_symlink(base_ / "bundle2" / "x", base_ / "bundle" / "to-sibling");
    // A relative link target is resolved from the link's own directory, here the bundle, so this
    // one stays inside.
    fs::create_symlink("sub/deep.bin", base_ / "bundle" / "to-inside");
    fs::create_symlink(base_ / "bundle" / "sub", base_ / "bundle" / "absolute-dir-link");
    // "up" leads to base_, the parent of the bundle. It serves both a path that ends outside and
    // one that comes back in.
    fs::create_symlink("..", base_ / "bundle" / "up");
    ::mkfifo((base_ / "bundle" / "fifo").c_str(), 0600);

    auto directory = BundleDirectory::open(bundle_ + "/./");
    ASSERT_TRUE(directory.ok()) << directory.error();
    // The expected root goes through canonical because the temp directory may itself lie behind a
    // link, and the "/./" given to open has to vanish.
    EXPECT_EQ(directory.value().root(), fs::canonical(base_ / "bundle").string());

    struct Row {
        const char* name;
        std::string result;  // the bytes, or the failure text
    };
    // The final location decides, not the route: "up/secret" ends outside and is refused, while
    // "up/bundle/inside.bin" leaves, returns and is read. The messages tell the stages apart: a
    // bad name is "invalid relative", a system error is "cannot read", and a target outside the
    // bundle or not a regular file is "invalid or oversized".
    const Row rows[] = {
        {"inside.bin", "in"},
        {"sub//deep.bin", "deep"},
        {"sub/./deep.bin", "deep"},
        {"to-inside", "deep"},
        {"absolute-dir-link/deep.bin", "deep"},
        {"to-outside", "invalid or oversized bundle resource to-outside"},
        {"to-sibling", "invalid or oversized bundle resource to-sibling"},
        {"up/secret", "invalid or oversized bundle resource up/secret"},
        {"up/bundle/inside.bin", "in"},
        {"sub", "invalid or oversized bundle resource sub"},
        {"fifo", "invalid or oversized bundle resource fifo"},
        {"missing.bin", "cannot read bundle resource missing.bin: No such file or directory"},
        {"sub/missing.bin", "cannot read bundle resource sub/missing.bin: No such file or directory"},
        {"inside.bin/below", "cannot read bundle resource inside.bin/below: Not a directory"},
        {"../secret", "invalid relative bundle resource ../secret"},
        {"/etc/passwd", "invalid relative bundle resource /etc/passwd"},
    };
    for (const Row& row : rows) {
        // The longest file written above has 7 bytes, so with a limit of 16 no refusal in the
        // table is due to size.
        auto bytes = directory.value().read_resource(row.name, 16);
        EXPECT_EQ(bytes.ok() ? bytes.value() : bytes.error(), row.result) << row.name;
    }
}

TEST_F(BundleFilesTest, PerFileLimitIsInclusive)
{
    write(base_ / "bundle" / "f", std::string(16, 'x'));
    auto directory = BundleDirectory::open(bundle_);
    ASSERT_TRUE(directory.ok());
    EXPECT_EQ(directory.value().read_resource("f", 16).value(), std::string(16, 'x'));
    EXPECT_EQ(directory.value().read_resource("f", 15).error(), "invalid or oversized bundle resource f");
}

TEST_F(BundleFilesTest, ReadsTheManifestAndEveryNamedFileOnce)
{
    // Both passes name the same shader, so the result holds three entries rather than four.
    write(base_ / "bundle" / "manifest.json", manifest("uniforms.bin", pass("pass-0.wgsl") + "," + pass("pass-0.wgsl")));
    write(base_ / "bundle" / "uniforms.bin", std::string(16, '\0'));
    write(base_ / "bundle" / "pass-0.wgsl", "@fragment fn main() {}");
    auto files = read_bundle_directory(bundle_);
    ASSERT_TRUE(files.ok()) << files.error();
    ASSERT_EQ(files.value().size(), 3u);
    EXPECT_EQ(files.value().at("pass-0.wgsl"), "@fragment fn main() {}");
    EXPECT_EQ(files.value().at("uniforms.bin").size(), 16u);

    // A directory that cannot be opened gives the bare system text, without the "cannot read
    // bundle resource" prefix used for files.
    EXPECT_EQ(read_bundle_directory((base_ / "nowhere").string()).error(), "No such file or directory");
    // Column 22 is the last character of 1.0: the brace, the quoted key and the colon take columns
    // 1 to 19, and the number takes 20 to 22.
    write(base_ / "bundle" / "manifest.json", "{\"artifactVersion\":1.0}");
    EXPECT_EQ(read_bundle_directory(bundle_).error(),
              "invalid type: floating point `1.0`, expected u32 at line 1 column 22");
    write(base_ / "bundle" / "manifest.json", manifest("../uniforms.bin", pass("pass-0.wgsl")));
    EXPECT_EQ(read_bundle_directory(bundle_).error(), "invalid relative bundle resource ../uniforms.bin");
    // uniforms.bin is still in place, so the removed shader is the one thing left to fail.
    fs::remove(base_ / "bundle" / "pass-0.wgsl");
    write(base_ / "bundle" / "manifest.json", manifest("uniforms.bin", pass("pass-0.wgsl")));
    EXPECT_EQ(read_bundle_directory(bundle_).error(), "cannot read bundle resource pass-0.wgsl: No such file or directory");
    fs::remove(base_ / "bundle" / "manifest.json");
    EXPECT_EQ(read_bundle_directory(bundle_).error(), "cannot read bundle resource manifest.json: No such file or directory");
}

TEST_F(BundleFilesTest, SizeLimitsOfManifestFilesAndWholeBundle)
{
    const fs::path dir = base_ / "bundle";
    // A manifest of exactly 4 MiB (padded with whitespace) is read; one byte more is refused.
    std::string text = manifest("u.bin", pass("a.wgsl"));
    // JSON allows trailing whitespace, so padding changes the size without changing the content.
    write(dir / "manifest.json", text + std::string(kManifestByteLimit - text.size(), ' '));
    write(dir / "u.bin", "0123456789abcdef");
    write(dir / "a.wgsl", "");
    EXPECT_TRUE(read_bundle_directory(bundle_).ok());
    write(dir / "manifest.json", text + std::string(kManifestByteLimit - text.size() + 1, ' '));
    EXPECT_EQ(read_bundle_directory(bundle_).error(), "invalid or oversized bundle resource manifest.json");

    // Two data files at the per-file limit make a bundle over the whole-bundle limit by the manifest.
    write(dir / "manifest.json", text);
    write_sized(dir / "u.bin", kResourceByteLimit);
    // u.bin and a.wgsl plus the manifest text now add up to exactly twice kResourceByteLimit,
    // which is still accepted. One more byte in a.wgsl tips the total, which shows that the
    // manifest's own bytes count. u.bin is also far longer than the 16 bytes the manifest
    // declares; reading does not compare the two.
    write_sized(dir / "a.wgsl", kResourceByteLimit - text.size());
    EXPECT_TRUE(read_bundle_directory(bundle_).ok());
    write_sized(dir / "a.wgsl", kResourceByteLimit - text.size() + 1);
    EXPECT_EQ(read_bundle_directory(bundle_).error(), "bundle exceeds 64 MiB");
    // This breaks the per-file limit and the total at once, and the per-file message is the one
    // reported.
    write_sized(dir / "a.wgsl", kResourceByteLimit + 1);
    EXPECT_EQ(read_bundle_directory(bundle_).error(), "invalid or oversized bundle resource a.wgsl");
}
