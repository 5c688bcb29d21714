// Test support: the logic reads its data files from one folder while this
// lives (the shipped data/, or a test's own), as the program has it read
// the files its host checked.
#pragma once

#include <string>

#include "platform/data_files.h"

class DataFrom {
public:
    explicit DataFrom(std::string dir) : folder_(std::move(dir)), using_(&folder_) {}
    DataFrom(const DataFrom&) = delete;
    DataFrom& operator=(const DataFrom&) = delete;

private:
    DataFolder folder_;
    UsingDataFiles using_;
};
