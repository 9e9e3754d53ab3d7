#pragma once

// The built-in effects as the catalog generator stores them: one table of files for all
// entries, each file either a stored content (shared by every entry that holds the same bytes),
// a zero-filled buffer of a size, or a small parameter buffer built from stored 32-bit words.

#include <cstddef>
#include <cstdint>

namespace library_catalog {

enum class FileKind : std::uint8_t { Stored, Zero, Words };

struct StoredFile {
    const char* name;
    FileKind kind;
    std::uint32_t offset;      // Stored: where the content starts in stored_contents()
    std::uint32_t length;      // bytes of the file
    std::uint32_t first_word;  // Words: the first of its words in kStoredWords
    std::uint32_t word_count;
};

// An effect's files are kStoredFiles[first_file .. first_file + file_count), in name order.
struct CatalogEntry {
    const char* id;
    std::uint32_t first_file;
    std::uint32_t file_count;
};

extern const StoredFile kStoredFiles[];
extern const CatalogEntry kCatalogEntries[];
extern const std::uint32_t kStoredWords[];
extern const std::size_t kCatalogEntryCount;
extern const std::size_t kStoredContentBytes;

// Every distinct stored content, once.
const unsigned char* stored_contents();

}  // namespace library_catalog
