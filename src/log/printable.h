#pragma once
#include <string>

// The form of a path or name that is safe to show on a terminal and in the
// log: control characters (U+0000-U+001F, U+007F-U+009F) become "?", so a name
// cannot forge a log line or send an escape sequence, and bytes that were not
// valid text become "\xNN". File operations keep using the real path.
std::wstring Printable(const std::wstring& text);
