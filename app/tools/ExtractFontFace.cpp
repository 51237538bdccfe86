// Build tool: writes one face of an OpenType collection (.ttc/.otc) as a standalone font
// file, so the interface font can be installed as a single-face .otf. A file that is already
// a single face is copied unchanged.
//
//     ExtractFontFace <collection> <face index> <output>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Font files store numbers with the high byte first. There is no bounds check here, so callers
// make sure that four bytes exist from `at`.
uint32_t read32(const std::vector<unsigned char>& data, size_t at)
{
    return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
           uint32_t(data[at + 3]);
}

uint16_t read16(const std::vector<unsigned char>& data, size_t at)
{
    return static_cast<uint16_t>((data[at] << 8) | data[at + 1]);
}

void put32(std::vector<unsigned char>& data, size_t at, uint32_t value)
{
    data[at] = static_cast<unsigned char>(value >> 24);
    data[at + 1] = static_cast<unsigned char>(value >> 16);
    data[at + 2] = static_cast<unsigned char>(value >> 8);
    data[at + 3] = static_cast<unsigned char>(value);
}

// Adds the range up as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros on the right: the five bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
uint32_t checksum(const std::vector<unsigned char>& data, size_t from, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4)
    {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            word = (word << 8) | (i + k < length ? data[from + i + k] : 0);
        }
        sum += word;
    }
    return sum;
}

int fail(const char* message)
{
    fprintf(stderr, "ExtractFontFace: %s\n", message);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        return fail("usage: ExtractFontFace <collection> <face index> <output>");
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // Twelve bytes cover the fixed header, including the face count read at offset 8.
    if (data.size() < 12)
    {
        return fail("not a font file");
    }
    std::vector<unsigned char> out;
    if (read32(data, 0) != 0x74746366) // 'ttcf'
    {
        out = data;
    }
    else
    {
        const uint32_t faces = read32(data, 8);
        const uint32_t index = static_cast<uint32_t>(strtoul(argv[2], nullptr, 10));
        // The list of face offsets follows the 12-byte header, four bytes per face: 10 faces need
        // a file of at least 52 bytes.
        if (index >= faces || 12 + 4 * size_t(faces) > data.size())
        {
            return fail("face index out of range");
        }
        const size_t directory = read32(data, 12 + 4 * size_t(index));
        if (directory + 12 > data.size())
        {
            return fail("broken collection");
        }
        const uint16_t tables = read16(data, directory + 4);
        // A face's directory is 12 bytes plus a 16-byte record per table, so 10 tables take 172
        // bytes.
        const size_t headerSize = 12 + 16 * size_t(tables);
        if (directory + headerSize > data.size())
        {
            return fail("broken collection");
        }
        // The directory is copied as it stands and only the offsets in its records are rewritten
        // below. Tags, lengths and table checksums stay valid because the table bytes do not
        // change.
        out.assign(data.begin() + long(directory), data.begin() + long(directory + headerSize));
        // Zero can stand for "no head table", since the directory already fills the start of the
        // output.
        size_t headTable = 0;
        for (size_t t = 0; t < tables; ++t)
        {
            const size_t record = 12 + 16 * t;
            const uint32_t tag = read32(out, record);
            const uint32_t offset = read32(out, record + 8);
            const uint32_t length = read32(out, record + 12);
            if (size_t(offset) + length > data.size())
            {
                return fail("table outside the file");
            }
            // Tables must start on a four-byte boundary, so the padding comes before the new
            // offset is taken: a size of 173 grows to 176, and 176 is recorded.
            while (out.size() % 4)
            {
                out.push_back(0);
            }
            put32(out, record + 8, static_cast<uint32_t>(out.size()));
            if (tag == 0x68656164) // 'head'
            {
                headTable = out.size();
            }
            // Offsets in a collection count from the start of the whole file, so the bytes come
            // from `data` directly, not relative to the face's directory.
            out.insert(out.end(), data.begin() + offset, data.begin() + offset + length);
        }
        while (out.size() % 4)
        {
            out.push_back(0);
        }
        // The whole-file checksum lives in 'head' and changes with the new layout.
        if (headTable && headTable + 12 <= out.size())
        {
            // The adjustment field, 8 bytes into 'head', has to be zero while the sum is taken.
            // Storing the constant minus that sum makes the finished file add up to 0xB1B0AFBA, as
            // the font format requires. The table's own checksum is defined with this field as
            // zero, so its record needs no update.
            put32(out, headTable + 8, 0);
            put32(out, headTable + 8, 0xB1B0AFBAu - checksum(out, 0, out.size()));
        }
    }
    // Opened only after every check on the input has passed, so a rejected collection leaves an
    // existing output file as it was.
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return file ? 0 : fail("cannot write the output");
}
