/*
 * Holds a per-thread pointer to the name of the running work and reports each naming to a hook
 * that a preloaded library may export.
 */
#include "platform/core/worknames.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include <dlfcn.h>

namespace pq::platform {

namespace {

thread_local const char* t_currentName = nullptr;

PqWorkNameHook watcher()
{
    // Looked up once: a preloaded watcher is there before main().
    static const auto hook = reinterpret_cast<PqWorkNameHook>(::dlsym(RTLD_DEFAULT, "pq_watch_work_name"));
    return hook;
}

} // namespace

void nameWork(const char* name)
{
    // The pointer is stored, not the text, so the name must outlive its use here.
    t_currentName = name;
    if (const PqWorkNameHook hook = watcher())
        hook(name);
}

const char* internedWorkName(const char* name)
{
    if (!name)
        return nullptr;
    // Entries are never erased and a rehash does not move the strings, so returned pointers stay
    // valid.
    static std::mutex lock;
    static std::unordered_set<std::string> names;
    const std::lock_guard guard(lock);
    return names.emplace(name).first->c_str();
}

const char* currentWorkName()
{
    return t_currentName;
}

} // namespace pq::platform
