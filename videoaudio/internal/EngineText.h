#pragma once

// Texts between the layer (wide strings) and the engine (UTF-8 in fixed-size buffers).

#include <cstddef>
#include <string>

namespace vtVideoAudio
{

// Converts text to UTF-8 into buffer (size bytes with the terminating NUL); false, and an empty
// buffer, when it does not fit: a cut id or name would name something else.
bool ToEngineText(const std::wstring& text, char* buffer, std::size_t size);

// UTF-8 text of at most size bytes, as a wide string of at most size characters.
std::wstring FromEngineText(const char* text, std::size_t size);

// Copies text into buffer when it fits (see ToEngineText).
bool CopyEngineText(const std::string& text, char* buffer, std::size_t size);

} // namespace vtVideoAudio
