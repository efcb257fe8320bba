#include "dialog/engine/ContentHints.h"

#include <algorithm>
#include <cstring>

void ContentHints::Prepare()
{
    std::sort(m_folders.begin(), m_folders.end());
    m_folders.erase(std::unique(m_folders.begin(), m_folders.end()), m_folders.end());
}

bool ContentHints::HeldSomething(const std::wstring& longPath) const
{
    return std::binary_search(m_folders.begin(), m_folders.end(), Hash(longPath.c_str(), longPath.size()));
}

// Four code units a step, so that the scan, which hashes the path of every folder it notes,
// spends a few nanoseconds on a path; the last step mixes every bit into every other.
std::uint64_t ContentHints::Hash(const wchar_t* text, size_t length)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = length * kMultiplier;
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
    {
        std::uint64_t chunk;
        std::memcpy(&chunk, text + i, sizeof chunk);
        hash = (((hash << 5) | (hash >> 59)) ^ chunk) * kMultiplier;
    }
    std::uint64_t tail = 0;
    for (size_t shift = 0; i < length; ++i, shift += 16)
        tail |= std::uint64_t{static_cast<std::uint16_t>(text[i])} << shift;
    hash = (((hash << 5) | (hash >> 59)) ^ tail) * kMultiplier;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return hash;
}
