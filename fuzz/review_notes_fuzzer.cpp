// Feeds arbitrary bytes as the review notes file and checks: no crash or undefined behaviour; every
// note of a file that reads passes the stored-entry check; and the notes, written into another
// store, read back as the same notes.

#include "VelmoraRelay/worktrees/viduza_inventory_annotation_store.h"
#include "fuzz_support.h"

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString readFolder = fuzz::scratchFolder() + QStringLiteral("/read");
    static const QString writtenFolder = fuzz::scratchFolder() + QStringLiteral("/written");
    static ViduzaInventoryAnnotationStore reader(readFolder);
    // Saving a note makes the folder before it writes; writing the document alone does not.
    static const bool made = QDir().mkpath(writtenFolder);
    static ViduzaInventoryAnnotationStore writer(writtenFolder);
    fuzz::check(made, "no folder to write the notes into");

    fuzz::writeFile(readFolder + QStringLiteral("/annotations.json"), fuzz::bytesOf(data, size));
    const auto read = reader.readDocument();
    if (!read)
        return 0;
    const auto& [schema, notes] = *read;
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        fuzz::check(ViduzaInventoryAnnotationStore::isValidStoredEntry(it.key(), it.value()), "an invalid note was read");
    const auto written = writer.writeDocument(schema, notes);
    if (!written) {
        // Written pretty, a file that read may grow past the size limit.
        fuzz::check(written.error().kind == ViduzaInventoryAnnotationError::Kind::invalidField, "read notes cannot be written");
        return 0;
    }
    const auto again = writer.readDocument();
    fuzz::check(again.has_value() && *again == *read, "written notes read back as others");
    return 0;
}
