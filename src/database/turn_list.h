// turnList: every turn record of the database, in file order.
//
// Filled once by loadDatabase, written back whole by saveDatabase; records are never removed
// or reordered in between, and every record owns its chunks until the run ends.
#pragma once

#include <vector>

#include "database/timestamp.h"
#include "database/turn_record.h"

// Never destroyed: at the end of the run the system takes back the memory at once, where
// releasing a large database chunk by chunk would add its own time to every run.
extern std::vector<TurnRecord>& turnList;

// The first record of turnList whose time stamp equals the given one byte for byte, or nullptr.
TurnRecord* findTurn(const Timestamp& timestamp);
