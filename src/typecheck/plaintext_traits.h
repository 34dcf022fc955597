#pragma once
// Traits that tell the output of a wrong key from the start of a real file:
// runs of equal bytes, the repeats a wrong key leaves, randomness.
//
// What a wrong key makes of a file: a block cipher turns every block into
// random bytes (equal plain blocks into equal random blocks); a wrong XOR key
// XORs the plaintext with the 16-byte difference of the two keys. Neither
// leaves text readable (text_reading.h), nor a run of equal bytes: under a
// block cipher it becomes repeated random blocks, under XOR a repeated 16-byte
// pattern, and both repeat with a period, not byte for byte. So repetition is
// no sign of plaintext, but a run of equal bytes is: random blocks hold one
// by chance about once in 256^7 positions.
#include <cstddef>
#include <cstdint>
#include <vector>

// Whether `kPlainRunLength` equal bytes follow each other among the bytes
// whose `decrypted` flag is set (bytes left plain say nothing about the key).
inline constexpr std::size_t kPlainRunLength = 8;
bool HasRunOfEqualBytes(const std::uint8_t* bytes, const std::vector<bool>& decrypted);

// Whether a 16-byte stretch among the `decrypted` bytes comes again one
// cipher block later (8 or 16 bytes on), not being a run of one byte: what a
// wrong key makes of a run of equal plaintext bytes. Random bytes, including a
// right key's output of content that is itself random, hold none; stretches
// that recur further apart (a member header after each file of an archive)
// are the content's own.
bool HasCipherRepeats(const std::uint8_t* bytes, const std::vector<bool>& decrypted);

// Whether the `decrypted` bytes look random: in each of the 16 byte positions
// of the XOR key's period, about as many different values as random bytes
// show. A wrong XOR key keeps the plaintext's few values per position (shifted
// by the difference of the keys), so its output does not. False, too, when
// fewer than 256 bytes were decrypted: too few to tell.
bool LooksRandom(const std::uint8_t* bytes, const std::vector<bool>& decrypted);
