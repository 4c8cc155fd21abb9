// The utility file of an unpacked turn: "util" + player + ".dat" in the game directory.
//
// A plain sequence of records from offset 0, with no header of its own. Little-endian.
//
//   offset  size          field
//        0     2          record type; only 0 and 13 mean anything here
//        2     2          payload size, unsigned: the bytes behind this 4-byte header
//        4     size       payload
//                           type 0:  a MinefieldRecord in its first 18 bytes
//                           type 13: the current turn's Timestamp in its first 18 bytes
//
// The next record always begins at (position behind the header) + payload size, however many
// bytes the record's reading consumed: a type 0 record is read as 18 bytes even when its
// payload is shorter. A file that ends where a header should begin ends the records; a type 0
// record cut short is "read error". A type 13 record cut short replaces only the bytes there
// are and ends the records. Only a regular file is read: anything else under the name is
// "can't open"; a read error of the file is "read error" as well.
//
// loadUtilityFile keeps every minefield with an id above 500 (the later record of an id wins)
// in minefieldTable, and the last time stamp in currentTimestamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "database/timestamp.h"
#include "utility/minefield_table.h"

constexpr std::size_t utilityRecordHeaderSize = 4;  // type and payload size
constexpr std::uint16_t minefieldType = 0;
constexpr std::uint16_t timestampType = 13;

extern MinefieldTable minefieldTable;
extern Timestamp currentTimestamp;  // 18 zero bytes until a type 13 record is read

std::string utilityFileName();
void loadUtilityFile();
