#pragma once

// What the Windows implementation files share beyond platform.hpp.

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace spritegif::win32 {

std::wstring wide(std::string_view text);

// A file name as the wide API takes it at any length: a full path of MAX_PATH characters or more
// is given in the "\\?\" form, which the system takes as it stands, without a length limit.
std::wstring file_name(const std::string& path);

// A stream of the C runtime over a handle of ours, in binary mode; the stream owns the handle.
std::FILE* stream_of(HANDLE handle, bool writing);

// Keeps the reason of a failure, for noted_failure: a system error code, or a text of ours
// where the system saw no error.
void note_failure(DWORD error_code);
void note_failure(const char* reason);
// The failure noted last on this thread, for the result of the call that noted it.
SystemFailure noted_failure();

// The file of this thread that an interrupt deletes (a file being written before it replaces
// another), by the name that the wide API takes. Call with interrupts held. False when every
// thread's place is taken (see most_output_threads).
bool remove_on_interrupt(const std::wstring& name);
void keep_on_interrupt();

}  // namespace spritegif::win32
