/*
 * Makes repeatable sample file contents for tests. It produces text, path lists, bytes with no
 * runs, and the opening structures of common formats (compound document, zip, PDF, SQLite, PNG)
 * wrapped around such content. Each generator seeds its own mt19937 from the given seed, so equal
 * seeds give equal bytes. The larger builders reuse Prose and Compressed as filler.
 */
#include "support/sample_documents.h"

#include <cstdint>
#include <random>

#include "platform/text.h"

namespace {

std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

// Words come from a fixed list, one in twelve followed by a full stop and CR LF. The text is cut
// to exactly `size` bytes, possibly mid-word.
std::string Prose(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"the", "report", "of", "quarterly", "sales", "and", "meeting", "notes",
                                       "budget", "for", "March", "invoice", "total", "42", "customer", "draft"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    text += kWords[random() % 16];
    text += random() % 12 == 0 ? ".\r\n" : " ";
  }
  text.resize(size);
  return text;
}

std::string FileNames(std::size_t size, unsigned seed) {
  const char* const words[] = {"usr",   "share", "icons",    "python3", "dist-packages", "ansible", "modules",
                               "theme", "lib",   "scalable", "actions", "playbook",      "role",    "symbolic"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    // Each path is five components deep and ends in .py or .png; the whole is cut to `size`,
    // possibly mid-path.
    for (int depth = 0; depth < 5; ++depth) text += std::string("/") + words[random() % std::size(words)];
    text += random() % 2 == 0 ? ".py\n" : ".png\n";
  }
  return text.substr(0, size);
}

std::string Compressed(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  // Compressed streams hold no runs; break any that chance made.
  for (std::size_t i = 2; i < size; ++i) {
    // A byte equal to the two before it is flipped with XOR 0x5A. Each check compares only with
    // bytes already settled, so no three equal bytes stand in a row anywhere, though pairs remain.
    if (bytes[i] == bytes[i - 1] && bytes[i] == bytes[i - 2]) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  }
  return bytes;
}

// Each code point becomes one 16-bit unit in the chosen byte order; code points above 0xFFFF are
// not split into surrogate pairs, only their low 16 bits are written.
std::string Utf16(const std::u32string& text, bool bigEndian) {
  std::string bytes;
  for (const char32_t ch : text) {
    const auto high = static_cast<char>((ch >> 8) & 0xFF);
    const auto low = static_cast<char>(ch & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::u32string CyrillicProse(std::size_t characters, unsigned seed) {
  std::mt19937 random(seed);
  std::u32string text;
  while (text.size() < characters) {
    const std::size_t word = 2 + random() % 8;
    // Letters are the 32 code points from U+0430 up, words run 2 to 9 letters, and one word in ten
    // is followed by a full stop and CR LF.
    for (std::size_t i = 0; i < word; ++i) text += static_cast<char32_t>(0x430 + random() % 32);
    text += random() % 10 == 0 ? U".\r\n" : U" ";
  }
  text.resize(characters);
  return text;
}

std::string Utf8(const std::u32string& text) {
  std::string bytes;
  for (const char32_t ch : text) platform::AppendUtf8(bytes, ch);
  return bytes;
}

std::string CompoundDocument(unsigned seed) {
  using namespace std::string_literals;
  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(16, '\0') +
                       "\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00"s + std::string(6, '\0') +
                       LittleEndian32(0) + LittleEndian32(1) + LittleEndian32(1) + LittleEndian32(0) +
                       LittleEndian32(0x1000) + LittleEndian32(0xFFFFFFFE) + LittleEndian32(0) +
                       LittleEndian32(0xFFFFFFFE) + LittleEndian32(0);
  header += LittleEndian32(0);
  header.resize(512, '\xFF');  // the unused sector slots
  std::string fat = LittleEndian32(0xFFFFFFFD) + LittleEndian32(0xFFFFFFFE) + LittleEndian32(0xFFFFFFFE);
  fat.resize(512, '\xFF');
  // The directory sector holds only the root entry's UTF-16 name, the rest zero.
  std::string directory = Utf16(U"Root Entry");
  directory.resize(512, '\0');
  // Three 512-byte sectors, then 1500 bytes of prose, 500 zero bytes and 1000 random bytes: 4536
  // bytes in all.
  return header + fat + directory + Prose(1500, seed) + std::string(500, '\0') + Compressed(1000, seed);
}

std::string ZipDocument(unsigned seed) {
  using namespace std::string_literals;
  const std::string name = "[Content_Types].xml";
  // One local header for [Content_Types].xml with 4 random bytes in its CRC field and declared
  // sizes of 900 and 3000, followed by 3000 random bytes.
  return "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00\x21\x00"s + Compressed(4, seed) + LittleEndian32(900) +
         LittleEndian32(3000) + std::string{static_cast<char>(name.size()), '\0', '\0', '\0'} + name +
         Compressed(3000, seed + 1);
}

std::string PdfDocument(unsigned seed) {
  // Catalog and page-tree objects, a stream declaring length 2500 that holds exactly 2500 random
  // bytes, then 1200 bytes of prose after the objects.
  return "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
         "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
         "4 0 obj\n<< /Length 2500 /Filter /FlateDecode >>\nstream\n" +
         Compressed(2500, seed) + "\nendstream\nendobj\n" + Prose(1200, seed);
}

namespace {

constexpr std::size_t kSqlitePage = 4096;

// A number as a database writes lengths and types: 7 bits a byte, high
// bit set while more follow (values below 2^14 here).
std::string SqliteVarint(std::size_t value) {
  // Two bytes cover values up to 2^14-1, so 300 gives 0x82 0x2C.
  if (value < 0x80) return std::string(1, static_cast<char>(value));
  return {static_cast<char>(0x80 | value >> 7), static_cast<char>(value & 0x7F)};
}

// A table's leaf page whose header lies at `start` (after the file's header
// on the first page): cells of one text value each from the page's end
// down, free space between them and their pointers.
std::string SqliteLeafPage(std::size_t start, std::size_t cells, unsigned seed) {
  std::string content;
  std::string pointers;
  for (std::size_t c = 0; c < cells; ++c) {
    // Text lengths of 100-399 vary with seed and cell index, and each cell's text has its own
    // seed.
    const std::string text = Prose(100 + (seed * 13 + c * 71) % 300, seed + static_cast<unsigned>(c));
    // Serial type 2n+13 marks text of n bytes.
    const std::string type = SqliteVarint(2 * text.size() + 13);
    // The record header is its own length, the header-length varint plus the type varint, followed
    // by the type.
    const std::string record = SqliteVarint(1 + type.size()) + type + text;
    // Cells are prepended, so the first cell sits at the page's end and each later one just below
    // it; a pointer is its cell's offset from the start of the page.
    content.insert(0, SqliteVarint(record.size()) + SqliteVarint(c + 1) + record);
    const std::size_t at = kSqlitePage - content.size();
    pointers += {static_cast<char>(at >> 8), static_cast<char>(at & 0xFF)};
  }
  const std::size_t contentStart = kSqlitePage - content.size();
  std::string page(start, '\0');
  // Eight header bytes: the leaf type byte, first freeblock 0, cell count, content start and 0
  // fragmented bytes, numbers big-endian.
  page += {'\x0D', '\0', '\0', static_cast<char>(cells >> 8), static_cast<char>(cells & 0xFF),
           static_cast<char>(contentStart >> 8), static_cast<char>(contentStart & 0xFF), '\0'};
  page += pointers;
  // Zeros fill the space between the pointer array and the content start, so the page comes to
  // exactly kSqlitePage bytes.
  page.resize(contentStart, '\0');
  return page + content;
}

std::string SqliteFirstPage(unsigned seed) {
  using namespace std::string_literals;
  // LittleEndian32 of 0x01000000 and 0x02000000 writes the bytes 00 00 00 01 and 00 00 00 02, the
  // big-endian 1 and 2; the header is 32 bytes.
  const std::string header = "SQLite format 3\0\x10\x00\x01\x01\x00\x40\x20\x20"s + LittleEndian32(0x01000000) +
                             LittleEndian32(0x02000000);
  // The leaf header starts at offset 100, after the file header; the first 32 of those 100 bytes
  // are swapped for the header fields and the rest stay zero.
  return header + SqliteLeafPage(100, 1, seed).substr(header.size());
}

}  // namespace

// One page and then 1000 random bytes, so the file is not a whole number of pages.
std::string SqliteDatabase(unsigned seed) { return SqliteFirstPage(seed) + Compressed(1000, seed); }

std::string SqliteDatabase(std::size_t size, unsigned seed) {
  std::string database = SqliteFirstPage(seed);
  for (unsigned page = 1; database.size() < size; ++page) {
    // After the first page, odd pages are leaf pages of 3 to 8 cells and even pages are 4 zero
    // bytes followed by random bytes. The last page may overshoot and is cut by the resize,
    // possibly mid-page.
    database += page % 2 == 1 ? SqliteLeafPage(0, 3 + (seed + page) % 6, seed * 7 + page)
                              : std::string(4, '\0') + Compressed(kSqlitePage - 4, seed ^ page);
  }
  database.resize(size);
  return database;
}

namespace {

std::string BigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string LittleEndian(std::uint32_t value, int length) {
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// The CRC-32 of PNG and zip.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  // The CRC covers type and data but not the length.
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

}  // namespace

std::string PngImage(std::size_t size, unsigned seed) {
  std::string image = "\x89PNG\r\n\x1a\n";
  // IHDR declares 640 by 480 whatever `size` is.
  image += PngChunk("IHDR", BigEndian32(640) + BigEndian32(480) + std::string("\x08\x02\x00\x00\x00", 5));
  // Chunks of up to 8192 random bytes are added while their 12 bytes of overhead still fit. For
  // size 100: 8 + 25 bytes so far, one IDAT of 55 bytes brings the total to 100, and IEND makes it
  // 112.
  for (unsigned part = 0; image.size() + 12 < size; ++part) {
    image += PngChunk("IDAT", Compressed(std::min<std::size_t>(8192, size - image.size() - 12), seed + part));
  }
  return image + PngChunk("IEND", "");
}

std::string ZipArchive(std::size_t size, unsigned seed) {
  std::string archive;
  std::string directory;
  std::uint16_t entries = 0;
  // The 3000 bytes of headroom cover one entry of 1500-2499 bytes with its headers plus the
  // 22-byte end record, so once any entry fits the total stays under `size`.
  for (unsigned part = 0; archive.size() + directory.size() + 3000 < size; ++part, ++entries) {
    const std::string name = "part" + std::to_string(part) + ".bin";
    const std::string content = Compressed(1500 + (seed + part * 7) % 1000, seed * 31 + part);
    // Entries are stored uncompressed, so both sizes equal the content length and the CRC is taken
    // over the content itself.
    const std::string sizesAndCrc = LittleEndian(Crc32(content), 4) +
                                    LittleEndian(static_cast<std::uint32_t>(content.size()), 4) +
                                    LittleEndian(static_cast<std::uint32_t>(content.size()), 4);
    // Stored entries: version, flags, method 0, time, date.
    const std::string common = LittleEndian(20, 2) + LittleEndian(0, 2) + LittleEndian(0, 2) + LittleEndian(0, 4) +
                               sizesAndCrc + LittleEndian(static_cast<std::uint32_t>(name.size()), 2) +
                               LittleEndian(0, 2);
    // Central record: version made by, the shared fields, then comment length, disk, internal and
    // external attributes all 0. The local header's offset is taken before the entry is appended.
    directory += "PK\x01\x02" + LittleEndian(20, 2) + common + LittleEndian(0, 2) + LittleEndian(0, 2) +
                 LittleEndian(0, 2) + LittleEndian(0, 4) + LittleEndian(static_cast<std::uint32_t>(archive.size()), 4) +
                 name;
    archive += "PK\x03\x04" + common + name + content;
  }
  const auto start = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  // End record: two zero disk numbers, the entry count twice, the directory's size and start
  // offset, then comment length 0.
  return archive + "PK\x05\x06" + LittleEndian(0, 4) + LittleEndian(entries, 2) + LittleEndian(entries, 2) +
         LittleEndian(static_cast<std::uint32_t>(directory.size()), 4) + LittleEndian(start, 4) + LittleEndian(0, 2);
}
