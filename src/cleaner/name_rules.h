#pragma once
// How the cleaner names things: the extension it recognises, the output and
// backup names, and the character that seeds a TEA key's variant.
#include <string>
#include <string_view>

// Text after the last "." of the path (empty when there is none), with A-Z lowered.
std::wstring LoweredExtension(const std::wstring& path);
// Whether LoweredExtension(path) is `lowered`, without building it: the walk
// asks this of every file.
bool ExtensionIs(std::wstring_view path, const std::wstring& lowered);
// The path without its last "." + extension, when that extension is `keyName`
// (compared lowered) and a file name is left in front of it; empty otherwise.
std::wstring OutputNameFor(const std::wstring& path, const std::wstring& keyName);
std::wstring BackupNameFor(const std::wstring& path);
// The first character of the path's file name in the ANSI code page ("?"
// when it has no single-byte form there; a name byte that was not valid text
// is taken as it is; 0 for an empty name).
unsigned char VariantSeed(const std::wstring& path);
// Whether every code page makes VariantSeed's byte of the name's first letter
// (an ASCII letter, or no name): a TEA key then has that one variant for it,
// while a letter outside ASCII may have had another byte on the encrypting
// system.
bool NameFixesVariant(const std::wstring& path);
