#pragma once
// File types that hold nothing but text, known by a file name's extension.
// No signature tells them: what their decrypted start must do is read as
// text (text_reading.h). RTF is judged by its signature instead.
#include <string>

// Whether files whose name ends in "." + `extension` (compared without
// regard to A-Z case) are text.
bool IsTextKind(const std::wstring& extension);
