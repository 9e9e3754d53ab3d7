// The built program's code: the functions its start-up list names (VelmoraRelay/app/
// velmora_relay_start_order.txt) lie together at the start of its code with no other function among
// them, and the list still names the program's functions.
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::uint64_t kPageSize = 4096;

struct CodeFunction {
    QByteArray name;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
};

struct ProgramCode {
    std::uint64_t textBegin = 0;
    std::uint64_t textEnd = 0;
    std::vector<CodeFunction> functions;
};

template <typename T>
bool readAt(const QByteArray& bytes, std::uint64_t at, T& value)
{
    if (at + sizeof value > std::uint64_t(bytes.size()))
        return false;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return true;
}

// The program's code section and the functions of its symbol table that lie in it.
std::optional<ProgramCode> programCode(const QString& program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Mapped, not read: with its debugging information the file is some hundred megabytes.
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(file.size()));
    Elf64_Ehdr header;
    if (!readAt(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (int i = 0; i < header.e_shnum; ++i)
        if (!readAt(bytes, header.e_shoff + std::uint64_t(i) * header.e_shentsize, sections[i]))
            return std::nullopt;
    if (header.e_shstrndx >= sections.size())
        return std::nullopt;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    const auto sectionName = [&](const Elf64_Shdr& section) {
        return QByteArray(bytes.constData() + names.sh_offset + section.sh_name);
    };
    ProgramCode code;
    const Elf64_Shdr* symbols = nullptr;
    for (const Elf64_Shdr& section : sections) {
        if (sectionName(section) == ".text") {
            code.textBegin = section.sh_addr;
            code.textEnd = section.sh_addr + section.sh_size;
        } else if (section.sh_type == SHT_SYMTAB) {
            symbols = &section;
        }
    }
    if (!symbols || code.textEnd == 0 || symbols->sh_link >= sections.size())
        return std::nullopt;
    const Elf64_Shdr& strings = sections[symbols->sh_link];
    for (std::uint64_t at = symbols->sh_offset; at + sizeof(Elf64_Sym) <= symbols->sh_offset + symbols->sh_size;
         at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        if (!readAt(bytes, at, symbol))
            return std::nullopt;
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_size == 0 || symbol.st_value < code.textBegin
            || symbol.st_value >= code.textEnd || strings.sh_offset + symbol.st_name >= std::uint64_t(bytes.size()))
            continue;
        code.functions.push_back({QByteArray(bytes.constData() + strings.sh_offset + symbol.st_name), symbol.st_value,
                                  symbol.st_size});
    }
    return code;
}

QSet<QByteArray> startOrderList()
{
    QFile file(velmora::test::sourceDirectory() + QStringLiteral("/VelmoraRelay/app/velmora_relay_start_order.txt"));
    QSet<QByteArray> listed;
    if (!file.open(QIODevice::ReadOnly))
        return listed;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            listed.insert(line.trimmed());
    return listed;
}

QString builtProgram()
{
    return QFileInfo(velmora::test::binaryDirectory() + QStringLiteral("/VelmoraRelay/app/velmora-relay")).canonicalFilePath();
}

// A thunk (the entry of a virtual function through a base other than the first) lies in the
// section of its function: either named stands for both.
QByteArray thunkedFunction(const QByteArray& name)
{
    static const QRegularExpression thunk(QStringLiteral("^_ZT(?:h(?:n?\\d+)_|v(?:n?\\d+)_(?:n?\\d+)_)"));
    const QString text = QString::fromLatin1(name);
    const QRegularExpressionMatch match = thunk.match(text);
    return match.hasMatch() ? "_Z" + name.mid(match.capturedLength()) : name;
}

struct StartGroup {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    int listedFound = 0;
    // Functions the list does not name that lie among the listed ones (an alias of a listed
    // function, at its address, and a function and its thunks, which share a section, are not).
    QList<QByteArray> strangers;
};

StartGroup startGroup(const ProgramCode& code, const QSet<QByteArray>& listed)
{
    StartGroup group;
    group.begin = code.textEnd;
    QSet<std::uint64_t> listedAddresses;
    QSet<QByteArray> found;
    QSet<QByteArray> listedFunctions;
    for (const QByteArray& name : listed)
        listedFunctions.insert(thunkedFunction(name));
    for (const CodeFunction& function : code.functions) {
        if (!listed.contains(function.name))
            continue;
        found.insert(function.name);
        listedAddresses.insert(function.address);
        group.begin = std::min(group.begin, function.address);
        group.end = std::max(group.end, function.address + function.size);
    }
    group.listedFound = int(found.size());
    for (const CodeFunction& function : code.functions)
        if (function.address >= group.begin && function.address < group.end
            && !listedFunctions.contains(thunkedFunction(function.name)) && !listedAddresses.contains(function.address))
            group.strangers.append(function.name);
    return group;
}

} // namespace

TEST(ProgramStartOrder, TheListedFunctionsLieTogetherAtTheStartOfTheCodeWithNoOtherAmongThem)
{
    const QString program = builtProgram();
    const std::optional<ProgramCode> code = programCode(program);
    ASSERT_TRUE(code) << "no code or symbol table in " << program.toStdString();
    const QSet<QByteArray> listed = startOrderList();
    ASSERT_FALSE(listed.isEmpty()) << "no start-up list";
    const StartGroup group = startGroup(*code, listed);
    // The list is written from an optimised build and from the CI build, each of which has
    // functions the other inlines, so a program has some of the listed functions only; one with
    // under a third of them is not the program the list was written for: tools/
    // program_start_order.sh writes it afresh.
    EXPECT_GT(group.listedFound * 3, int(listed.size()))
        << group.listedFound << " of the " << listed.size() << " listed functions are in the program";
    ASSERT_GT(group.end, group.begin);
    // The code before the group is what the link puts ahead of every section (its entry stub).
    EXPECT_LT(group.begin - code->textBegin, kPageSize);
    EXPECT_TRUE(group.strangers.isEmpty()) << group.strangers.size() << " other functions among the listed ones, first "
                                           << group.strangers.value(0).toStdString();
}
