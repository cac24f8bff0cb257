#pragma once

// What every driver module needs beside its calls: the objects it hands out, by handle, and strings it
// gives the caller to free with tarvik_free_string.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ModuleObjects {

// The objects alive in a module by handle. A handle is a number never used twice, not an address, so a
// released or made-up handle finds nothing instead of freed or foreign memory.
template <typename Object> class Live
{
public:
    explicit Live(std::uintptr_t firstHandle) : m_next(firstHandle) {}

    void *add(std::unique_ptr<Object> object)
    {
        const std::lock_guard lock(m_mutex);
        const std::uintptr_t handle = m_next++;
        m_objects.emplace(handle, std::move(object));
        return reinterpret_cast<void *>(handle);
    }
    Object *find(void *handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_objects.end() ? nullptr : it->second.get();
    }
    // Removes the object from the table; the caller ends it (outside the table's lock).
    std::unique_ptr<Object> take(void *handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_objects.end())
            return nullptr;
        auto object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Object>> m_objects;
    std::uintptr_t m_next;
};

inline const char *const UnknownObject = "неизвестный или уже освобожденный объект драйвера";

// A UTF-8 copy the caller frees with tarvik_free_string (std::free); null when memory runs out.
inline char *copyString(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    char *out = static_cast<char *>(std::malloc(static_cast<size_t>(utf8.size()) + 1));
    if (out)
        std::memcpy(out, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
    return out;
}

} // namespace ModuleObjects
