#pragma once
// Key containers and key files are stored scrambled byte by byte, so that no
// key appears in plain form in the program or on disk.
#include <cstddef>
#include <cstdint>

// Each byte b becomes (((b + K1) XOR K2) + K3) XOR K4, additions modulo 256.
void UnscrambleKeyData(std::uint8_t* data, std::size_t length);
// The inverse: steps undone in reverse order. Used by the tool that prepares
// containers.
void ScrambleKeyData(std::uint8_t* data, std::size_t length);
