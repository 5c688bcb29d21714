/*
 * Keeps one program-wide list of display kinds, sorted by their order as they register, and
 * answers lookups by command-line flag from it.
 */
#include "run/display_registry.h"

#include <algorithm>

#include "run/session.h"

namespace {

std::vector<DisplayKind>& kinds()
{
    // Built on the first call, so a registration made during another file's static initialization
    // finds it ready.
    static std::vector<DisplayKind> registered;
    return registered;
}

}  // namespace

const std::string& DisplayArgs::value(std::string_view flag) const
{
    static const std::string none;
    const auto it = values.find(flag);
    return it == values.end() ? none : it->second;
}

int RunDisplay::drive(Session& session)
{
    return session.run();
}

void display_register(DisplayKind kind)
{
    auto& all = kinds();
    // The new kind goes after those of equal order, so ties stay in order of registration.
    const auto place = std::upper_bound(
        all.begin(), all.end(), kind.order,
        [](int order, const DisplayKind& other) { return order < other.order; });
    all.insert(place, std::move(kind));
}

const std::vector<DisplayKind>& display_kinds()
{
    return kinds();
}

const DisplayKind* display_kind_with_flag(std::string_view flag)
{
    for (const DisplayKind& kind : kinds())
        for (const DisplayOption& option : kind.options)
            if (option.flag == flag)
                return &kind;
    return nullptr;
}
