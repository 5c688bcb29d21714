// A scene's records made visible to a host that shows the state of a frame
// (`vgademo --state`, the study view): while a scene plays it keeps a plain
// record of pointers to its state in a global of its own module. The guard
// empties the record again when the scene returns or is unwound (a seek
// stops the logic at a wait), so that no pointer into a finished scene's
// stack is left behind. The logic never reads what it publishes.
#pragma once

template <typename Record>
class Published {
public:
    Published(Record& slot, const Record& value) : slot_(slot) { slot_ = value; }
    ~Published() { slot_ = Record{}; }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

private:
    Record& slot_;
};
