/*
 * Judges from a file's bytes alone, without loading it, whether it can be a module of this host.
 * The public function opens the path as a File, turns down a directory and passes anything else on
 * to the ELF check. That check goes from the ELF header to the program headers, from there to the
 * dynamic entries, and last to the names of the needed libraries, each step giving the offsets for
 * the next. File checks the bounds of each read, so an offset past the end becomes a reason
 * instead of a stray access. Reasons travel as strings, and "" means that nothing was found
 * against the file.
 */
#include "module_check.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace module_check {
namespace {

#if defined(__x86_64__)
constexpr std::uint16_t this_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t this_machine = EM_AARCH64;
#else
constexpr std::uint16_t this_machine = EM_NONE;  // any machine passes
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Header fields are used just as they lie in the file, with no byte swapping, so a file of the
// other order has to be turned down.
constexpr unsigned char this_byte_order = ELFDATA2LSB;
#else
constexpr unsigned char this_byte_order = ELFDATA2MSB;
#endif

// A file read by offset, every read checked against its size.
class File {
public:
    explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        // The size stays 0 for anything but a regular file, so reading even one byte from a pipe
        // or a device fails without touching it.
        struct stat st;
        if (fd_ >= 0 && fstat(fd_, &st) == 0) {
            directory_ = S_ISDIR(st.st_mode);
            if (S_ISREG(st.st_mode))
                size_ = static_cast<std::uint64_t>(st.st_size);
        }
    }
    ~File()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool is_directory() const { return directory_; }

    bool read(std::uint64_t offset, void* to, std::uint64_t bytes) const
    {
        // Subtracting keeps the test from wrapping: for offset 2^64 - 8 and 16 bytes, the sum
        // would come to 8 and pass.
        if (offset > size_ || bytes > size_ - offset)
            return false;
        return pread(fd_, to, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
    }

    // The NUL-terminated string at `offset`, within `limit` bytes.
    bool read_string(std::uint64_t offset, std::uint64_t limit, std::string& out) const
    {
        out.clear();
        char c = 0;
        for (std::uint64_t k = 0; k < limit; ++k) {
            if (!read(offset + k, &c, 1))
                return false;
            if (c == '\0')
                return true;
            out += c;
        }
        // No NUL within the limit is a failure, though out then holds the bytes read so far.
        return false;
    }

private:
    int fd_;
    bool directory_ = false;
    std::uint64_t size_ = 0;
};

// The file offset of a virtual address, through the segments that load it.
bool file_offset(const std::vector<Elf64_Phdr>& segments, std::uint64_t address, std::uint64_t& offset)
{
    // The size in the file counts, not the size in memory, whose rest has no bytes to read. With
    // p_vaddr 0x1000, p_offset 0x400 and p_filesz 0x200, address 0x1100 gives offset 0x500, and
    // 0x1200 is already outside.
    for (const Elf64_Phdr& p : segments)
        if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
            offset = p.p_offset + (address - p.p_vaddr);
            return true;
        }
    return false;
}

// Why the file is not an ELF shared object for this machine that imports
// libmx.so or libmex.so, or "" when it is one.
std::string why_not_a_shared_object(const File& file)
{
    Elf64_Ehdr header;
    if (!file.read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "not an ELF shared object";
    // Class and byte order are compared first, because the layout and meaning of e_machine and the
    // later fields depend on them.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != this_byte_order ||
        (this_machine != EM_NONE && header.e_machine != this_machine))
        return "an ELF file for another machine";
    if (header.e_type != ET_DYN)
        return "an ELF file, but not a shared object";
    if (header.e_phentsize != sizeof(Elf64_Phdr))
        return "a damaged ELF file";

    // e_phnum has 16 bits, so a false count asks for less than 4 MB before the read fails.
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!file.read(header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr)))
        return "a damaged ELF file";
    std::vector<Elf64_Dyn> dynamic;
    for (const Elf64_Phdr& p : segments)
        if (p.p_type == PT_DYNAMIC) {
            dynamic.resize(p.p_filesz / sizeof(Elf64_Dyn));
            if (!file.read(p.p_offset, dynamic.data(), dynamic.size() * sizeof(Elf64_Dyn)))
                return "a damaged ELF file";
        }
    // The entries may come in any order, so the name offsets are collected first and looked up
    // once the string table is known. DT_STRTAB holds a virtual address, which file_offset has to
    // turn into a place in the file.
    std::uint64_t strtab = 0, strsz = 0;
    std::vector<std::uint64_t> needed;
    for (const Elf64_Dyn& d : dynamic) {
        if (d.d_tag == DT_NULL)
            break;
        if (d.d_tag == DT_STRTAB)
            strtab = d.d_un.d_ptr;
        else if (d.d_tag == DT_STRSZ)
            strsz = d.d_un.d_val;
        else if (d.d_tag == DT_NEEDED)
            needed.push_back(d.d_un.d_val);
    }
    std::uint64_t strings = 0;
    if (!needed.empty() && !file_offset(segments, strtab, strings))
        return "a damaged ELF file";

    std::string names, name;
    for (std::uint64_t at : needed) {
        // Testing at against strsz first keeps strsz - at from wrapping, and the name must end
        // within the table.
        if (at >= strsz || !file.read_string(strings + at, strsz - at, name))
            return "a damaged ELF file";
        // The whole name has to match, so libmx.so.1 does not count. One match is enough; names
        // gathers the others for the message, as in "libm.so.6, libc.so.6".
        if (name == "libmx.so" || name == "libmex.so")
            return "";
        names += (names.empty() ? "" : ", ") + name;
    }
    return names.empty() ? "it imports from neither libmx.so nor libmex.so"
                         : "it imports from neither libmx.so nor libmex.so, but needs " + names;
}

}  // namespace

std::string why_not_a_module(const std::string& path)
{
    File file(path);
    if (!file.is_open())
        return "";
    // A directory is told as one given as the input is, whichever argument
    // it is given as.
    const std::string not_a_module = "not a module for this host";
    // Opening a directory for reading succeeds, so is_open does not rule it out.
    if (file.is_directory())
        return "is a directory, " + not_a_module;
    const std::string why = why_not_a_shared_object(file);
    return why.empty() ? "" : not_a_module + " (" + why + ")";
}

}  // namespace module_check
