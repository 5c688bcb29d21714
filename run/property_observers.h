// The properties a client observes (mpv's observe_property) and the
// property-change events it is owed: the first look at each gives its value,
// later looks only what changed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CommandRunner;

class PropertyObservers {
public:
    // Observes a property under the client's id; false for an unknown one.
    bool observe(int64_t id, const std::string& name, bool as_text);
    // Forgets every observer with this id; false when there was none.
    bool unobserve(int64_t id);
    bool empty() const { return observers_.empty(); }
    // mpv's events for what changed since the last look:
    // {"event": "property-change", "id": 1, "name": "pause", "data": true}
    // ("data" left out while the property is unavailable).
    std::vector<nlohmann::json> changes(const CommandRunner& runner);

private:
    struct Observer {
        int64_t id;
        std::string name;
        bool as_text;
        std::optional<nlohmann::json> last;  // the value last reported (null: unavailable)
    };
    std::vector<Observer> observers_;
};
