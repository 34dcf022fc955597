#pragma once
// Whether bytes read as text: in an 8-bit encoding (ASCII, UTF-8, a
// single-byte code page; markup and RTF included), or in UTF-16 of either
// byte order with or without a byte-order mark.
//
// Text holds no control characters other than tab, line ends, form feed,
// backspace (overstrike in printed manuals) and escape (terminal colours in
// logs), and the DOS end-of-file mark (0x1A) at its end. Real files hold a
// stray one now and then, so in ASCII, UTF-8 and UTF-16 one character in 128
// may be anything; text in a single-byte code page must have none. A wrong
// key leaves far more: random output has a control in about every ninth
// byte, and a wrong XOR key turns the spaces, line ends or letters of some of
// the 16 positions of its period into controls.
// UTF-16 without a mark must also be a sixty-fourth spaces or line breaks,
// because a wrong XOR key keeps many units valid characters.
#include <cstddef>
#include <cstdint>

bool LooksLikeText(const std::uint8_t* bytes, std::size_t length);
