#pragma once
// Parsing of unscrambled key containers and key records.
//
// Container: entries back to back, each a 32-bit little-endian length E
// (counting its own 4 bytes) and a record body of E - 4 bytes.
// Body: mode (1 byte), key length N, N key bytes, name length M (at least 1,
// counting a final zero byte), M bytes of Windows-1252 name whose last byte is
// dropped as the terminator, headerLength, regionLength, rounds, blockSize;
// integers 32-bit little-endian; later bytes ignored.
// The mode byte's high bit marks a region known only as a lower bound. It is
// not a later field because readers ignore those: a reader that does not know
// the bit refuses the byte as an unknown mode rather than take the bound for
// the whole region.
#include <cstddef>
#include <cstdint>

#include "crypto/key_record.h"

// TEA cycle counts above this are refused: a hostile key file must not make a
// run spin for hours.
inline constexpr std::uint32_t kMaxTeaRounds = 1024;

inline constexpr std::uint8_t kRegionLowerBoundFlag = 0x80;

// Parses one body into `record`. An empty body fails silently and leaves the
// record alone. Otherwise a failure logs one INFO line "Key loading: ..." and
// keeps whatever fields were stored before it. Besides the format, a record
// that the engine could not use safely is refused: Xor/Tea with fewer than 16
// key bytes, blockSize 0, Tea with more than kMaxTeaRounds rounds.
bool ParseKeyRecord(KeyRecord& record, const std::uint8_t* body, std::size_t length);

// Appends every entry of `container` to `keys`, in order. An entry whose body
// is rejected is still appended (it keeps its key number) and makes the
// result false. An entry length below 4 or past the end ends the load with
// "Key loading: bad format of data"; nothing outside the container is read.
bool LoadKeyContainer(KeySet& keys, const std::uint8_t* container, std::size_t length);
