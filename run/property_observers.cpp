/*
 * Works by polling: changes() reads each observed property from the runner, compares it with the
 * value last reported and returns events for those that differ.
 */
#include "run/property_observers.h"

#include <algorithm>

#include "run/commands.h"

bool PropertyObservers::observe(int64_t id, const std::string& name, bool as_text)
{
    if (property_entry(name) == nullptr)
        return false;
    // Ids may repeat: the same id given again adds another observer, and unobserve() drops them
    // all together.
    observers_.push_back({id, name, as_text, std::nullopt});
    return true;
}

bool PropertyObservers::unobserve(int64_t id)
{
    const auto gone = std::remove_if(observers_.begin(), observers_.end(),
                                     [id](const Observer& o) { return o.id == id; });
    // Taken before the erase, which invalidates gone.
    const bool any = gone != observers_.end();
    observers_.erase(gone, observers_.end());
    return any;
}

std::vector<nlohmann::json> PropertyObservers::changes(const CommandRunner& runner)
{
    std::vector<nlohmann::json> events;
    for (Observer& observer : observers_) {
        const CommandResult value = runner.get_property(observer.name);
        nlohmann::json data = value.ok() ? value.data : nlohmann::json();
        if (observer.as_text && value.ok())
            data = CommandRunner::property_text(data);
        // An empty last never matches, so the first look reports even an unavailable property;
        // from then on null equals null, and nothing is sent until a value appears.
        if (observer.last && *observer.last == data)
            continue;
        observer.last = data;
        nlohmann::json event = {{"event", "property-change"}, {"id", observer.id}, {"name", observer.name}};
        if (value.ok())
            event["data"] = data;
        events.push_back(std::move(event));
    }
    return events;
}
