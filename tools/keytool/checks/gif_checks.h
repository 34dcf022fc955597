#pragma once
// GIF files carry no checksum, but their blocks and LZW image data bind
// most of their bytes: decrypted with the right key and layout every block
// parses and every image decodes to exactly its pixel count, coded as real
// encoders code (each string the longest the table holds). A wrong length
// byte derails the parse; a wrong code byte breaks its image most of the
// time, not always: it may code other pixels just as validly. Such a byte
// moves no part, so a wrong choice it lets through holds as many parts as
// the right one, never more. Colour tables, extension payloads and an
// image's place on the screen cannot be judged at all.
#include <cstdint>

#include "tools/keytool/checks/checksum_choice.h"

// Extensions and images, from the first block on, that hold when the file
// is decrypted with `key` over `layout`: counted up to and including the
// one that holds offset `through`, and no further than the first that
// breaks. An image that reaches far past `through` is judged on its data
// up to a fixed distance beyond it. None when the decrypted file does not
// start as a GIF.
CheckedParts GifImagesThatHold(FileBytes file, const PhaseKey& key, const XorLayout& layout, std::uint64_t through);
