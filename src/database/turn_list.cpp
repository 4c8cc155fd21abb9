/*
 * Looks records up by a linear scan and returns a pointer into turnList, which growing the list
 * can invalidate.
 */
#include "database/turn_list.h"

#include <algorithm>

std::vector<TurnRecord>& turnList = *new std::vector<TurnRecord>;

TurnRecord* findTurn(const Timestamp& timestamp) {
    const auto found = std::find_if(turnList.begin(), turnList.end(), [&](const TurnRecord& r) {
        return timestampOf(r) == timestamp;
    });
    return found == turnList.end() ? nullptr : &*found;
}
