#pragma once
// Small generated files shaped like real ones: the first bytes their formats
// start with, then the kind of content that follows (text, zero padding,
// compressed data). Deterministic for a seed.
#include <string>

// Words, spaces and line breaks, `size` bytes of ASCII.
std::string Prose(std::size_t size, unsigned seed);
// Lines of file paths, as a package database holds them: names repeat, and
// slashes and letters are the most frequent bytes.
std::string FileNames(std::size_t size, unsigned seed);
// Bytes as compressed data looks: no runs, no text.
std::string Compressed(std::size_t size, unsigned seed);
// Code points as UTF-16 (little-endian unless `bigEndian`).
std::string Utf16(const std::u32string& text, bool bigEndian = false);
// Cyrillic words and spaces.
std::u32string CyrillicProse(std::size_t characters, unsigned seed);
std::string Utf8(const std::u32string& text);

// Real documents, each with its signature, structure and content.
std::string CompoundDocument(unsigned seed);  // doc, xls, encrypted xlsx
std::string ZipDocument(unsigned seed);       // docx, xlsx
std::string PdfDocument(unsigned seed);
std::string SqliteDatabase(unsigned seed);
// A database of `size` bytes: pages of text records, and overflow pages of
// compressed data, every page as the format has it.
std::string SqliteDatabase(std::size_t size, unsigned seed);
// An image of about `size` bytes: header chunk, compressed image data in
// chunks of 8 KiB, end chunk, each chunk with its CRC.
std::string PngImage(std::size_t size, unsigned seed);
// An archive of about `size` bytes of stored entries of compressed data, with
// its central directory.
std::string ZipArchive(std::size_t size, unsigned seed);
