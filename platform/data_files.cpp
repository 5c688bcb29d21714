/*
 * Opens data files through a process-wide source pointer that a scoped object swaps in and later
 * restores; while it is null, names open directly.
 */
#include "platform/data_files.h"

#include <atomic>

namespace {

std::atomic<DataFileSource*> installed{nullptr};

}  // namespace

std::FILE* platform_open_data(const char* name)
{
    DataFileSource* source = installed.load(std::memory_order_acquire);
    return source != nullptr ? source->open(name) : std::fopen(name, "rb");
}

UsingDataFiles::UsingDataFiles(DataFileSource* source)
    : previous_(installed.exchange(source, std::memory_order_acq_rel))
{
}

// Nested scopes must end in reverse order, or a stale source comes back.
UsingDataFiles::~UsingDataFiles()
{
    installed.store(previous_, std::memory_order_release);
}

std::FILE* DataFolder::open(const char* name)
{
    return std::fopen((dir_ + "/" + name).c_str(), "rb");
}
