// Names as Windows' wide calls take them. Inside the program every name is UTF-8, as on other
// systems; each call to the system that takes a name takes it in UTF-16 (the wide form of the
// call), and in the "\\?\" form of its full path, which the system takes at any length up to
// its own limit of about 32,767 characters (the plain form stops at 260, MAX_PATH) on every
// version of Windows and without any setting of the system. The "\\?\" form is taken as it
// stands, without the system's usual clean-up of a name, so the full path is made first by
// GetFullPathNameW, which does that clean-up (the current directory, either slash, "." and
// "..").
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The UTF-16 form of a UTF-8 text, and back. A text that the system gives may hold a lone half of
// a surrogate pair, which is no character: it is carried as a character of its own would be
// (WTF-8), so that the name is never taken for another (as one with U+FFFD in its place). A
// text that is not UTF-8, such a name among them, has no UTF-16 form: it gives an empty text,
// which names no file, so that every call refuses it.
std::wstring wideText(const std::string& text);
std::string utf8Text(const std::wstring& text);

// `name` as the wide calls take it: its full path in the "\\?\" form ("\\?\UNC\" for a share),
// a name already in that form as it is, and a device's name ("\\.\", "NUL") as the system
// makes it; empty for a name that is not UTF-8.
std::wstring systemPath(const std::string& name);

// The final path of an open file (GetFinalPathNameByHandleW: through every link, junction,
// substituted drive and short name), in the "\\?\" form as the system gives it; none when it
// cannot be read.
std::optional<std::wstring> finalPathOfHandle(HANDLE file);

// The path without the "\\?\" prefix (or "\\?\UNC\", which becomes "\\").
std::wstring withoutLongPrefix(const std::wstring& path);
